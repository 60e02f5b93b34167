/*
 * Keeps a text log of serial traffic, with a line for a chunk of bytes and a '#' line for an
 * event. Chunk and Event take lock_ and call Put, which relies on it being held. file_ is -1 while
 * the trace is off; once a write or a change of files fails, it stays off for the object's life.
 */
#include "line_trace.h"

#include <cstdio>

std::string TraceChunkLine(const TraceTime& at, bool sent, const std::uint8_t* data, std::size_t count) {
  char head[40];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s", at.year, at.month, at.day, at.hour,
                at.minute, at.second, at.millisecond, sent ? "tx" : "rx");
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex, text;
  for (std::size_t i = 0; i < count; ++i) {
    // The two halves of the byte pick the digits: 4F, 4B, 0D gives " 4F 4B 0D" here and "OK." as
    // the text.
    hex += {' ', kHex[data[i] >> 4], kHex[data[i] & 15]};
    text += data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : '.';
  }
  return head + hex + "  " + text + "\r\n";
}

std::string TraceSettingsText(const SerialSettings& settings) {
  static const char kParity[] = "NOEMS";
  static const char* const kStopBits[] = {"1", "1.5", "2"};
  // The enum values serve as indexes, so both tables must follow the order of their enums. A
  // result reads like "9600 8N1".
  return std::to_string(settings.baudRate) + " " + std::to_string(settings.dataBits) +
         kParity[static_cast<int>(settings.parity)] + kStopBits[static_cast<int>(settings.stopBits)];
}

LineTrace::LineTrace(std::string path, std::string title) : path_(std::move(path)), title_(std::move(title)) {
  file_ = line_trace_face::OpenAppend(path_, size_);
}

LineTrace::~LineTrace() {
  if (file_ != -1) line_trace_face::Close(file_);
}

bool LineTrace::On() {
  std::lock_guard<std::mutex> guard(lock_);
  return file_ != -1;
}

void LineTrace::Opened(const std::string& port, const SerialSettings& settings) {
  Event(title_ + " trace, " + port + " " + TraceSettingsText(settings));
}

void LineTrace::Chunk(bool sent, const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != -1) Put(TraceChunkLine(line_trace_face::Now(), sent, data, count));
}

void LineTrace::Event(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != -1) Put("# " + text + "\r\n");
}

void LineTrace::Put(const std::string& line) {
  // An empty file takes a line of whatever length, so an overlong line does not cause a change of
  // files.
  if (size_ > 0 && size_ + line.size() > kTraceLimit) {
    line_trace_face::Close(file_);
    file_ = -1;
    // Expects a path with a four-character ending: "line.txt" gives "line.old.txt".
    const std::string old = path_.substr(0, path_.size() - 4) + ".old.txt";
    if (!line_trace_face::Replace(path_, old)) return;
    file_ = line_trace_face::OpenAppend(path_, size_);
    if (file_ == -1) return;
  }
  if (!line_trace_face::WriteLine(file_, line)) return TurnOff();
  size_ += line.size();
}

void LineTrace::TurnOff() {
  line_trace_face::Close(file_);
  file_ = -1;
}
