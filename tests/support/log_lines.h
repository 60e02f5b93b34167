#pragma once
// Reading the text logs of our tools and programs in tests: lines without
// their CR, and the hex bytes of a line ("02 30 0D").

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::vector<std::string> LogLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline void AppendHexBytes(const std::string& hex, std::vector<std::uint8_t>& bytes) {
  std::istringstream in(hex);
  for (std::string cell; in >> cell;) bytes.push_back(static_cast<std::uint8_t>(std::stoul(cell, nullptr, 16)));
}

}  // namespace testsupport
