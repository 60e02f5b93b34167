#include "viewer.h"

std::string ViewerCommandLine(const std::string& program, const std::string& path) {
  // The empty test must come first: back() on an empty string is undefined.
  if (path.empty() || path.find('"') != std::string::npos || path.back() == '\\') return {};
  return "\"" + program + "\" \"" + path + "\"";
}
