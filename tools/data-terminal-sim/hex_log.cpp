/*
 * Turns bytes and notes into timestamped lines of text. Blocks of bytes are cut to at most 32,
 * laid out by Format and handed to Line, as notes are; Line does nothing on a null stream.
 */
#include "hex_log.h"

#include <chrono>
#include <ctime>

namespace dtsim {

std::string HexLog::Format(const char* direction, const std::uint8_t* data, std::size_t count) {
  std::string hex, text;
  char cell[4];
  for (std::size_t i = 0; i < count; ++i) {
    // A cell is a blank, two hex digits and the closing zero: exactly the four bytes of `cell`.
    std::snprintf(cell, sizeof cell, " %02X", data[i]);
    hex += cell;
    text += data[i] >= 0x20 && data[i] < 0x7F ? static_cast<char>(data[i]) : '.';
  }
  return std::string(direction) + hex + "  " + text;
}

void HexLog::Note(const std::string& text) { Line("# " + text); }

void HexLog::Bytes(const char* direction, const std::uint8_t* data, std::size_t count) {
  // Long blocks are cut into lines of 32 bytes so the log stays readable.
  for (std::size_t at = 0; at < count; at += 32)
    Line(Format(direction, data + at, count - at < 32 ? count - at : 32));
}

void HexLog::Line(const std::string& text) {
  if (!out_) return;
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // Taken for the write and the flush together, so that lines from different threads do not mix.
  std::lock_guard<std::mutex> lock(mutex_);
  std::fprintf(out_, "%02d:%02d:%02d.%03d %s\n", local.tm_hour, local.tm_min, local.tm_sec, ms, text.c_str());
  std::fflush(out_);
}

}  // namespace dtsim
