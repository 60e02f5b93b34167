#pragma once
// The relay's command line.

#include <cstdint>
#include <string>
#include <vector>

#include "faults.h"

struct RelayOptions {
  std::string device;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  Rates rates;
  std::uint32_t baud = 1200;
};

struct ParsedRelayOptions {
  RelayOptions options;
  bool help = false;
  std::string error;  // empty when the command line is good
};

ParsedRelayOptions ParseRelayOptions(const std::vector<std::string>& args);
std::string RelayHelpText(const std::string& program);
// The rates as the relay prints them at start, e.g. "flip 0.001 drop 0 ...".
std::string DescribeRates(const Rates& rates);
