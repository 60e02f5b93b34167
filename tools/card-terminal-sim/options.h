#pragma once
// The simulator's command line.

#include <cstdint>
#include <string>
#include <vector>

#include "serial_line.h"

// Where --hangup-at closes the line: after the till's ENQ, in the middle of
// its request frame, in the cardholder's wait, in the middle of the response
// frame, or once the response is acknowledged.
enum class HangupAt { never, enq, request, wait, response, after };

struct TerminalOptions {
  std::string device;      // the port to open, unless createPty
  bool createPty = false;
  SerialSettings line = [] {
    SerialSettings s;  // the terminal's usual line: 1200 bits/s, 7 data bits, even parity, 1 stop bit
    s.baudRate = 1200;
    s.dataBits = 7;
    s.parity = TParityBits::prEven;
    return s;
  }();
  char status = '0';
  std::string response = "PAIEMENT ACCEPTE";
  std::uint32_t delayMs = 1000;
  bool refuseEnq = false;
  bool refuseFrame = false;
  bool badLrcOnce = false;
  bool badLrcAlways = false;  // every copy of the response, however often the till refuses it
  bool silent = false;
  bool damageOnce = false;
  bool noEot = false;
  bool repeatResponse = false;
  bool dieMidResponse = false;
  HangupAt hangupAt = HangupAt::never;
  std::uint32_t chunkSize = 0;  // 0: the response frame in one piece
  std::uint32_t chunkPauseMs = 50;
  std::uint32_t byteDelayMs = 0;
  bool once = false;
  bool verbose = false;
};

struct ParsedOptions {
  TerminalOptions options;
  bool help = false;
  std::string error;  // empty when the command line is good
};

// The name of a --hangup-at state, as the command line spells it.
const char* HangupName(HangupAt at);

ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string HelpText(const std::string& program);

// The text with the C escapes \r \n \t \\ and \xHH replaced; false on a
// lone backslash or an unknown escape.
bool Unescape(const std::string& text, std::string& out);
// The reverse, for the log: bytes below 0x20 or above 0x7E, the backslash
// and the double quote as escapes.
std::string Escape(const std::string& text);
