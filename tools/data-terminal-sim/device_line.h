#pragma once
// The serial line the simulator serves: a tty or a pseudo-terminal it makes
// on Linux, a COM port on Windows. Serving is the same everywhere; only
// opening, waiting for bytes and the line rate differ.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dtsim {

#ifdef _WIN32
using DeviceHandle = void*;  // the COM port's HANDLE
#else
using DeviceHandle = int;  // a file descriptor
#endif

// Waits up to `waitMs` for bytes from the collector and reads what came:
// their count, 0 when none came in time, -1 when the device failed.
int ReadDevice(DeviceHandle device, std::uint8_t* buffer, std::size_t size, int waitMs);
// Writes every byte; false when the device failed.
bool WriteDevice(DeviceHandle device, const std::uint8_t* data, std::size_t count);

// Bits per second the line runs at; 0 when it cannot be read. On a Linux
// pseudo-terminal's master this is the rate the collector set on its side
// (read with TCGETS2, so a rate set the new way, BOTHER, is seen as well);
// on a real line it is the rate of our own side.
std::uint32_t LineRate(DeviceHandle device);
// Sets our side of the line to `rate`; false where it cannot.
bool SetLineRate(DeviceHandle device, std::uint32_t rate);

// The device that the tool serves, open for as long as the object lives.
class ServedDevice {
 public:
  // A tty or COM port by name (COM4, \\.\COM10, /dev/ttyUSB0), raw, at
  // `rate` bits/s, 8 data bits, no parity, 1 stop bit. Null, with `error`
  // set, when it cannot be opened; a port that opens but refuses those
  // settings is served all the same, with `error` saying so for the log.
  static std::unique_ptr<ServedDevice> Open(const std::string& name, std::uint32_t rate, std::string& error);
  // A pseudo-terminal: the collector opens name(). Linux only: elsewhere
  // null, with `error` set.
  static std::unique_ptr<ServedDevice> MakePseudoTerminal(std::string& error);
  ~ServedDevice();
  ServedDevice(const ServedDevice&) = delete;
  ServedDevice& operator=(const ServedDevice&) = delete;

  DeviceHandle handle() const { return handle_; }
  const std::string& name() const { return name_; }
  // True where LineRate shows the rate the collector set (a pseudo-terminal);
  // on a real line only the bytes' shape would tell, and the simulator
  // cannot see it.
  bool ShowsCollectorRate() const { return pseudoTerminal_; }

 private:
  ServedDevice() = default;
  DeviceHandle handle_{};
  int ptySlave_ = -1;  // the pseudo-terminal's side that the collector opens, held open here as well
  bool pseudoTerminal_ = false;
  std::string name_;
};

}  // namespace dtsim
