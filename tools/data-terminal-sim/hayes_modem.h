#pragma once
// A Hayes modem in front of the data terminal, as the collector meets it on
// a COM port. In command mode it answers AT commands with "OK" (or "ERROR"
// when told to refuse them), echoing them while echo is on. Once a command
// has set it to answer calls (S0=1), the terminal calls: RING, CONNECT, and
// from then on the bytes pass to the terminal and back. Passive, like the
// terminal: it takes the collector's bytes and returns its answers.
//
// A pseudo-terminal has no DTR line, so the collector closing its port does
// not hang the call up: "ATH0" during a call stands for that, and the modem
// takes the command after it has dropped the call.

#include <string>
#include <vector>

#include "terminal.h"

namespace dtsim {

struct ModemOptions {
  bool echo = false;     // echo commands until "E0"
  bool refuse = false;   // answer every command "ERROR"
  int rings = 1;         // RINGs before CONNECT
  int ringAfterMs = 1500;  // from the answer that set auto-answer to the first RING
  std::string connect = "CONNECT 115200";
};

class HayesModem {
 public:
  HayesModem(DataTerminal& terminal, ModemOptions options)
      : terminal_(terminal), options_(std::move(options)), echo_(options_.echo) {}

  Outputs Receive(const std::uint8_t* data, std::size_t count);
  // The commands heard, without their CR, in order.
  const std::vector<std::string>& commands() const { return commands_; }
  int callsConnected() const { return calls_; }

 private:
  Outputs Command(const std::string& command);
  DataTerminal& terminal_;
  ModemOptions options_;
  bool echo_;
  bool online_ = false;  // a call is connected: bytes go to the terminal
  std::string line_;
  std::vector<std::string> commands_;
  int calls_ = 0;
};

}  // namespace dtsim
