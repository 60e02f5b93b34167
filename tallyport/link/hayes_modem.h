#pragma once
// A Hayes modem on the COM port (ModemCom): before the run it is told to
// answer the terminal's call by itself; then the receive window watches the
// port for its CONNECT and, once the call is there, begins the exchange.
// Both run on the receive window's thread, the set-up a step at a time.

#include <cstddef>
#include <cstdint>

#include "port_access.h"

// Hangs the modem on `port` up ("ATH0\r") and sets it to answer on the first
// ring ("ATE0S0=1X3\r"), each command given a second for its answer. Step:
// kLinkPending, 1, or -302 when an answer holds no "OK" or the port fails.
class ModemSetUp : public LineSetUp {
 public:
  explicit ModemSetUp(PortState& port);
  std::int32_t Step(std::uint32_t& wait) override;

 private:
  PortState& port_;
  std::size_t next_ = 0;    // the command to send, or whose answer is due
  bool answerDue_ = false;  // the command went out: its answer is read next
};

// One look at the port on an AnimationTimer tick. Connected: the modem said
// CONNECT, the exchange may begin. Stopped: the port failed; the window
// waits for Abort.
enum class ConnectPoll { Waiting, Connected, Stopped };
ConnectPoll PollForConnect(PortState& port);
