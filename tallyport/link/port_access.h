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
#include <vector>

#include "link_reports.h"
#include "serial_device.h"
#include "settings.h"

// OpenPort's and ContinueOpenPort's result while the IR cradle is still
// being set up: ContinueOpenPort again after the wait it gave.
constexpr std::int32_t kLinkPending = 0;

// A line's set-up a step at a time (the IR cradle's, a Hayes modem's): each
// Step does what is due on the line and says how long the device wants
// before the next, so that the window's thread arms a timer instead of
// sleeping.
class LineSetUp {
 public:
  virtual ~LineSetUp() = default;
  // kLinkPending: Step again after `wait` ms; 1: done; else the error code.
  virtual std::int32_t Step(std::uint32_t& wait) = 0;
};

// The IR cradle's set-up (its line settings in `dcb`): the cradle is probed
// at each of `rates` in turn, then switched to the rate of `baudIndex`.
class CradleSetUp : public LineSetUp {
 public:
  CradleSetUp(SerialDevice& device, LineSettings& dcb, std::uint8_t baudIndex);
  CradleSetUp(SerialDevice& device, LineSettings& dcb, std::uint8_t baudIndex, std::vector<std::uint32_t> rates);
  // kLinkPending: Step again after `wait` ms; 1: the cradle was found and
  // switched; -202: it answered at no rate (RTS is left low).
  std::int32_t Step(std::uint32_t& wait) override;

 private:
  enum class Phase : std::uint8_t { Configure, NextRate, Probe, Answer, SetRate, SetCode, Quit, Finish };
  SerialDevice& device_;
  LineSettings& dcb_;
  std::uint8_t baudIndex_;
  std::vector<std::uint32_t> rates_;
  std::size_t next_ = 0;  // in rates_
  Phase phase_ = Phase::Configure;
  std::uint32_t commandWait_ = 0;  // the commands' wait: that of the rate the cradle answered at
};

// The line of one run, handed to the functions that open and drive it; the
// run releases it when it ends.
struct PortState {
  std::unique_ptr<SerialDevice> device;  // the open port (portHandle), or none
  std::unique_ptr<LineSetUp> setUp;      // the cradle's or the modem's set-up while it runs, on `device`
  LineSettings dcb;                      // our copy of the port's DCB
  // A Hayes modem's words so far, short of a whole "CONNECT" (hayes_modem.cpp).
  std::string carried;
};

constexpr std::uint32_t kPortBufferSize = 1024;
constexpr int kReplySize = 100;  // bytes a reply may hold; the buffer holds one more

// The receiver's cycle: how long a read waits for a first byte before the
// line counts as silent for a while. 250 ms for the modems, 30 ms otherwise.
std::uint32_t ReadCycleMs(InterfaceType interfaceType);

// Opens COM `settings.comPort` as `port` for `settings.interfaceType` and
// leaves it configured, traced when the trace file is in `traceDirectory`
// (see TraceLine): 1, or -201 (busy, or no events), -209 (no such port). For
// the IR cradle, kLinkPending: its set-up has begun, with the IR set-up
// dialog on `display` until it ends.
std::int32_t OpenPort(PortState& port, const CollectorSettings& settings, LinkDisplay* display = nullptr,
                      const std::string& traceDirectory = {});
// The cradle's next step on `port`: kLinkPending (again after `wait` ms), 1
// when it is switched to its rate, or -202 when it does not answer.
std::int32_t ContinueOpenPort(PortState& port, LinkDisplay* display, std::uint32_t& wait);
// The time-outs, DCB fields (in `dcb`, read from the device first) and
// buffer sizes of `interfaceType` at the rate of `baudIndex`: 1, or -206
// when a TAPI line handed over something that is not a character device.
std::int32_t ConfigurePort(SerialDevice& device, LineSettings& dcb, InterfaceType interfaceType,
                           std::uint8_t baudIndex);
// 1 when `name` (COM3) is a port of the system's serial enumerator.
std::int32_t PortIsListed(const std::string& name);
// Writes the `length` bytes of a command within `wait` ms: 1, or 0 on a
// transfer error.
std::int32_t SendCommand(SerialDevice& device, const std::uint8_t* bytes, std::uint32_t length, std::uint32_t wait);
// Reads the answer to a command, waiting at most `wait` ms for its first
// bytes, into `reply` (kReplySize + 1 bytes) as a zero-ended string, leading
// zero bytes dropped: 1, or 0 on a transfer error or an empty reply.
std::int32_t ReadReply(SerialDevice& device, std::uint32_t wait, std::uint8_t* reply);
