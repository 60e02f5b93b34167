/*
 * Gathers the collector's bytes into lines ended by CR and routes each one to the modem's own
 * commands or, during a call, to the data terminal. Receive splits and routes; Command answers and
 * may start a call by setting online_, which changes the route for the lines that follow. An
 * unfinished line waits in line_ for the next Receive.
 */
#include "hayes_modem.h"

#include <algorithm>
#include <cctype>

namespace dtsim {

namespace {

constexpr std::uint8_t kCr = 0x0D;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Upper(std::string text) {
  // The unsigned parameter matters because toupper is undefined for most negative values, which
  // bytes above 0x7F can become as char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

}  // namespace

Outputs HayesModem::Receive(const std::uint8_t* data, std::size_t count) {
  Outputs out;
  for (std::size_t i = 0; i < count; ++i) {
    // Checked for each byte, so an E0 handled earlier in the same batch already silences the rest.
    if (!online_ && echo_) out.push_back({0, {data[i]}, {}});
    line_.push_back(static_cast<char>(data[i]));
    if (data[i] != kCr) continue;
    const std::string line = line_;
    line_.clear();
    // The last character is the CR that brought us here, so a lone CR gives an empty command.
    const std::string command = Upper(line.substr(0, line.size() - 1));
    if (online_ && command != "ATH0") {
      // The terminal gets the line as received, with its CR and original case.
      Outputs answer = terminal_.Receive(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
      out.insert(out.end(), answer.begin(), answer.end());
      continue;
    }
    if (online_) {
      online_ = false;
      out.push_back({0, {}, "modem: call dropped"});
    }
    Outputs answer = Command(command);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

Outputs HayesModem::Command(const std::string& command) {
  // Line noise and stray line feeds between commands are no command.
  const std::size_t at = command.find("AT");
  if (at == std::string::npos) return {};
  const std::string body = command.substr(at + 2);
  // Recorded before the refusal below, so refused commands are listed too.
  commands_.push_back(command.substr(at));
  if (options_.refuse) return {{0, Text("\r\nERROR\r\n"), "modem: " + command.substr(at) + " refused"}};
  // The body is searched, not parsed in order, so "ATE0S0=1" both stops the echo and starts a
  // call.
  if (body.find("E0") != std::string::npos) echo_ = false;
  if (body.find("E1") != std::string::npos) echo_ = true;
  Outputs out{{0, Text("\r\nOK\r\n"), {}}};
  if (body.find("S0=") != std::string::npos && body.find("S0=0") == std::string::npos) {
    // The terminal calls a moment later; the modem answers it at once.
    for (int ring = 0; ring < options_.rings; ++ring)
      out.push_back({ring == 0 ? options_.ringAfterMs : 0, Text("\r\nRING\r\n"), ring == 0 ? "modem: ringing" : ""});
    // With two rings and 1500 ms the list is OK, RING after 1500, RING after 0, then this text
    // after 0.
    out.push_back({0, Text("\r\n" + options_.connect + "\r\n"), "modem: call connected"});
    online_ = true;
    ++calls_;
  }
  return out;
}

}  // namespace dtsim
