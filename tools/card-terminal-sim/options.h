#pragma once
// The simulator's command line.

#include <cstdint>
#include <string>
#include <vector>

#include "serial_line.h"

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
  bool silent = false;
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

ParsedOptions ParseOptions(const std::vector<std::string>& args);
std::string HelpText(const std::string& program);
