#pragma once
// An open serial device, as TComPort uses it. It exists so that one TComPort
// runs over a Win32 COM port, a POSIX tty or an in-process line (tests, the
// simulator's inner link).
//
// The line delivers what it receives to its sink, from a thread of its own
// that never waits for the user-interface thread. When the device is gone
// (reads keep failing: a USB adapter unplugged, a pseudo-terminal hung up for
// good) the sink is called once with no bytes (null, 0) and never again.
// Destroying the line closes it: once the destructor has returned the sink is
// never called again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class TParityBits { prNone, prOdd, prEven, prMark, prSpace };
enum class TStopBits { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum class TRTSFlowControl { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };

struct SerialSettings {
  std::int32_t baudRate = 9600;
  int dataBits = 8;  // 5 … 8
  TStopBits stopBits = TStopBits::sbOneStopBit;
  TParityBits parity = TParityBits::prNone;
  bool parityCheck = false;  // received bytes with a parity error are flagged by the device
  TRTSFlowControl controlRts = TRTSFlowControl::rtsDisable;
  bool outCtsFlow = false;
  bool xonXoffIn = false;
  bool xonXoffOut = false;
};

class SerialLine {
 public:
  using Sink = std::function<void(const std::uint8_t* data, std::size_t count)>;
  virtual ~SerialLine() = default;
  // Queues `count` bytes for sending; returns how many were accepted. Fewer
  // than `count` means the device failed or did not take them in time.
  virtual std::size_t Write(const std::uint8_t* data, std::size_t count) = 0;
};

// Opens a port by name; null when it cannot be opened.
using SerialLineOpener =
    std::function<std::unique_ptr<SerialLine>(const std::string& port, const SerialSettings&, SerialLine::Sink)>;

// The platform's ports: "COMn" on Windows (opened as \\.\COMn, so COM10 and
// above work), a device path on POSIX systems. On Windows what the name opens
// must be a character device with a serial state: a pipe or a file is no port.
std::unique_ptr<SerialLine> OpenPlatformSerialLine(const std::string& port, const SerialSettings& settings,
                                                   SerialLine::Sink sink);
