#pragma once
// Port access of a collection run: opening the COM port by number, the
// serial settings of each interface, switching the IR cradle to the
// configured rate, telling a missing port from a busy one, and the small
// write-and-wait-for-a-reply used for the cradle and the modem commands.
// Everything here runs on the receive window's thread, before the receiver
// reads the port.

#include <cstdint>
#include <memory>
#include <string>

#include "link_reports.h"
#include "serial_device.h"
#include "settings.h"

// The port of the run in progress; released by CloseCollection.
struct PortState {
  std::unique_ptr<SerialDevice> device;  // the open port (portHandle), or none
  LineSettings dcb;                      // our copy of the port's DCB; zeroed at the end of a run
  // The exchange's last message to the terminal, zero-ended; written under
  // the run's lock.
  std::uint8_t lastSent[kLineCapacity + 1] = {};
};
extern PortState port;

constexpr std::uint32_t kPortBufferSize = 1024;
constexpr int kReplySize = 100;  // bytes a reply may hold; the buffer holds one more

// The receiver's cycle: how long a read waits for a first byte before the
// line counts as silent for a while. 250 ms for the modems, 30 ms otherwise.
std::uint32_t ReadCycleMs(InterfaceType interfaceType);

// Opens COM `comPort` for `interfaceType` and leaves it configured (the
// cradle switched to its rate, with the IR set-up dialog on `display` while
// it is looked for), traced when the trace file is in `traceDirectory` (see
// TraceLine): 1, or -201 (busy, or no events), -202 (the cradle does not
// answer), -209 (no such port).
std::int32_t OpenPort(LinkDisplay* display = nullptr, const std::string& traceDirectory = {});
// The time-outs, DCB fields and buffer sizes of `interfaceType`: 1, or -206
// when a TAPI line handed over something that is not a character device.
std::int32_t ConfigurePort(SerialDevice& device, InterfaceType interfaceType);
// 1 when the cradle was found and switched to the rate of `baudIndex`, else 0.
std::int32_t SetUpCradle(SerialDevice& device);
// 1 when the cradle answered the probe at `rate`.
std::int32_t ProbeCradle(SerialDevice& device, std::uint32_t rate);
// 1 when `name` (COM3) is a port of the system's serial enumerator.
std::int32_t PortIsListed(const std::string& name);
// Writes `length` bytes; with a `reply` buffer (kReplySize + 1 bytes) waits
// `wait` ms and reads the answer into it as a zero-ended string, leading zero
// bytes dropped. 1, or 0 on a transfer error or an empty reply.
std::int32_t SendAndReply(SerialDevice& device, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t wait,
                          std::uint8_t* reply);
