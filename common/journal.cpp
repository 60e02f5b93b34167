/*
 * Builds the journal's text without touching a file: Line passes each value through Field, so a
 * separator inside a value cannot split the row.
 */
#include "journal.h"

#include <cstdio>

namespace journal {

std::string FileName(const std::string& prefix, int year, int month) {
  char date[16];
  std::snprintf(date, sizeof date, "-%04d-%02d.csv", year, month);
  return prefix + date;
}

std::string Date(int year, int month, int day, int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", day, month, year, hour, minute, second);
  return text;
}

std::string Field(const std::string& text) {
  if (text.find_first_of(";\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    // The text 5" x;y comes out as "5"" x;y", the inner quote doubled and the whole enclosed.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string Line(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ';';
    line += Field(fields[i]);
  }
  return line + "\r\n";
}

}  // namespace journal
