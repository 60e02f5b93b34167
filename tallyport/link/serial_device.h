#pragma once
// The serial device a collection run talks through: a Windows COM port in the
// program, a Linux tty or pseudo-terminal in the integration tests, a scripted
// fake in the unit tests. The interface offers exactly what the port logic
// uses: the line settings, time-outs, buffer sizes, purges, and overlapped
// transfers bounded by a deadline.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "seam.h"

// The fields of the port's DCB that the collector sets. Values are those of
// the Windows DCB; every other DCB field is kept as the port had it.
struct LineSettings {
  std::uint32_t baudRate = 0;
  std::uint8_t byteSize = 0;
  std::uint8_t parity = 0;      // 0 none, 1 odd, 2 even
  std::uint8_t stopBits = 0;    // 0 one, 1 one and a half, 2 two
  std::uint8_t dtrControl = 0;  // 0 disable, 1 enable, 2 handshake
  std::uint8_t rtsControl = 0;  // 0 disable, 1 enable, 2 handshake, 3 toggle
  bool outxCtsFlow = false;
  bool outX = false;
  bool abortOnError = false;
  bool operator==(const LineSettings&) const = default;
};

constexpr std::uint8_t kNoParity = 0;
constexpr std::uint8_t kOneStopBit = 0;
constexpr std::uint8_t kControlDisable = 0;
constexpr std::uint8_t kControlEnable = 1;

struct PortTimeouts {
  std::uint32_t readInterval = 0;
  std::uint32_t readMultiplier = 0;
  std::uint32_t readConstant = 0;
  std::uint32_t writeMultiplier = 0;
  std::uint32_t writeConstant = 0;
};

constexpr std::uint32_t kMaxDword = 0xFFFFFFFF;

// How this system's serial reads meet the read time-outs (ReadIntervalTimeout,
// ReadTotalTimeoutMultiplier, ReadTotalTimeoutConstant), which decides the
// time-outs a reader that must react to bytes at once asks for.
enum class ReadMode : std::uint8_t {
  // Windows, as Microsoft documents it: MAXDWORD, MAXDWORD, C returns as soon
  // as a byte is there, or after C with nothing; MAXDWORD, 0, 0 returns at
  // once even with nothing there; MAXDWORD, 0, C waits out C.
  Documented,
  // Wine 8 on a pseudo-terminal: MAXDWORD, MAXDWORD, C stays pending past C
  // and past arriving bytes; MAXDWORD, 0, C fails with a time-out error;
  // MAXDWORD, 0, 0 waits for the first byte and returns what is there. So a
  // reader takes MAXDWORD, 0, 0 and its own deadline ends a silent read, which
  // is cancelled and reaped (Transfer::Late).
  Wine,
};

// Purge flags, with the values of PurgeComm.
constexpr unsigned kPurgeTxAbort = 0x1;
constexpr unsigned kPurgeRxAbort = 0x2;
constexpr unsigned kPurgeTxClear = 0x4;
constexpr unsigned kPurgeRxClear = 0x8;

// How a deadline-bounded transfer ended.
struct Transfer {
  enum Status {
    Done,    // completed within the deadline
    Late,    // still running at the deadline: cancelled and finished before returning
    Failed,  // the device reported an error
  };
  Status status = Failed;
  std::uint32_t bytes = 0;  // bytes moved; for a cancelled read, what it delivered before
};

// A port told to abort on line errors (framing, parity, overrun, break)
// fails every transfer after one until the error is cleared. `transfer`
// runs; when it failed and `clearLineErrors` cleared such an error, it runs
// once more. A failure with no line error behind it is the device's own (an
// adapter pulled out) and stands.
Transfer RetryAfterLineError(const std::function<Transfer()>& transfer, const std::function<bool()>& clearLineErrors);

class SerialDevice {
 public:
  virtual ~SerialDevice() = default;

  virtual bool ReadSettings(LineSettings& settings) = 0;
  virtual bool WriteSettings(const LineSettings& settings) = 0;
  virtual bool SetTimeouts(const PortTimeouts& timeouts) = 0;
  virtual bool SetBufferSizes(std::uint32_t in, std::uint32_t out) = 0;
  virtual bool Purge(unsigned flags) = 0;
  virtual bool IsCharacterDevice() = 0;

  // The completion records of the run's writes and reads, each with its own
  // auto-reset event: the write event first, then the read event.
  virtual bool CreateEvents() = 0;
  virtual void CloseEvents() = 0;

  // One transfer at a time per direction. A transfer still running at its
  // deadline is cancelled and waited for before these return, so its record
  // is free for the next one; the bytes a cancelled read delivered are kept.
  virtual Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t deadlineMs) = 0;
  virtual Transfer Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t deadlineMs) = 0;

  // Waits at most `ms` for the write event: true when a write has completed
  // since the event was last taken.
  virtual bool WaitWriteCompleted(std::uint32_t ms) = 0;

  // From another thread: ends the transfers in progress at once (they fail).
  virtual void CancelTransfers() = 0;
};

class SerialPorts {
 public:
  virtual ~SerialPorts() = default;
  // Opens a serial device by its Windows name ("\\.\COM3") for reading and
  // writing, unshared; nullptr when it cannot be opened.
  virtual std::unique_ptr<SerialDevice> Open(const std::string& name) = 0;
  // How reads behave here. Win32: Wine when ntdll exports wine_get_version,
  // else the documented meaning. POSIX: the documented meaning, which the
  // tty face follows.
  virtual ReadMode ReadModeHere() = 0;
};

// Win32: COM ports. POSIX: ttys and pseudo-terminals (serial_device_posix.h).
extern Seam<SerialPorts> serialPorts;
