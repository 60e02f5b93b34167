/*
 * Turns chunks and events into text lines appended to one file. A chunk is written at once unless
 * the mask must see it or lines already wait; then it is queued, and Settle writes the queue from
 * the front as bytes settle. Put moves a full file aside before writing, and file_ at -1 means the
 * trace is off. Settle, Put and TurnOff run under lock_, which is not recursive, so they must not
 * call Event or Flush.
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
    hex += {' ', kHex[data[i] >> 4], kHex[data[i] & 15]};
    text += data[i] >= 0x20 && data[i] <= 0x7E ? static_cast<char>(data[i]) : '.';
  }
  return head + hex + "  " + text + "\r\n";
}

std::string TraceSettingsText(std::uint32_t baudRate, int dataBits, int parity, int stopBits) {
  static const char kParity[] = "NOEMS";
  static const char* const kStopBits[] = {"1", "1.5", "2"};
  const char parityLetter = parity >= 0 && parity < 5 ? kParity[parity] : '?';
  const char* const stop = stopBits >= 0 && stopBits < 3 ? kStopBits[stopBits] : "?";
  return std::to_string(baudRate) + " " + std::to_string(dataBits) + parityLetter + stop;
}

namespace {

// Lines wait no longer than this for the mask to settle their bytes: a device
// that never ends what it started is taken as if it had.
constexpr std::size_t kOpenLimit = 4096;   // received bytes
// Counts sent lines too: they queue behind an unsettled received chunk without adding to open_, so
// the byte limit alone would not stop them.
constexpr std::size_t kWaitingLimit = 256;  // lines

}  // namespace

LineTrace::LineTrace(std::string path, TraceFileStart start, std::string title, TraceMask mask)
    : path_(std::move(path)), title_(std::move(title)), mask_(std::move(mask)) {
  file_ = line_trace_face::OpenAppend(path_, start == TraceFileStart::Create, size_);
}

LineTrace::~LineTrace() {
  Flush();
  if (file_ != -1) line_trace_face::Close(file_);
}

bool LineTrace::On() {
  std::lock_guard<std::mutex> guard(lock_);
  return file_ != -1;
}

void LineTrace::Opened(const std::string& port, const std::string& settings) {
  Event(title_ + " trace, " + port + (settings.empty() ? "" : " " + settings));
}

void LineTrace::Chunk(bool sent, const std::uint8_t* data, std::size_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == -1) return;
  const bool masked = !sent && mask_;
  // A chunk that needs no mask is still queued when lines wait, or it would overtake a received
  // line that came before it.
  if (!masked && waiting_.empty()) return Put(TraceChunkLine(line_trace_face::Now(), sent, data, count));
  waiting_.push_back({line_trace_face::Now(), sent, std::string(data, data + count)});
  if (masked) open_.append(data, data + count);
  Settle(open_.size() > kOpenLimit || waiting_.size() > kWaitingLimit);
}

void LineTrace::Event(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ == -1) return;
  Settle(true);
  Put("# " + text + "\r\n");
}

void LineTrace::Flush() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_ != -1) Settle(true);
}

void LineTrace::Settle(bool ended) {
  if (mask_) {
    // The mask gets a copy: bytes it has not settled must stay raw in open_, to be masked again
    // together with what follows.
    std::string masked = open_;
    std::size_t done = mask_(masked, ended);
    if (ended) done = masked.size();
    settled_.append(masked, 0, done);
    open_.erase(0, done);
  }
  while (!waiting_.empty() && file_ != -1) {
    Waiting& line = waiting_.front();
    if (!line.sent && mask_) {
      // With 5 settled bytes and an 8-byte line in front, nothing is written, not even sent lines
      // behind it, until 3 more settle.
      if (line.bytes.size() > settled_.size()) return;
      line.bytes = settled_.substr(0, line.bytes.size());
      settled_.erase(0, line.bytes.size());
    }
    Put(TraceChunkLine(line.at, line.sent, reinterpret_cast<const std::uint8_t*>(line.bytes.data()),
                       line.bytes.size()));
    waiting_.pop_front();
  }
}

void LineTrace::Put(const std::string& line) {
  // At 1048500 bytes an 80-byte line would reach 1048580, over 1048576, so the file is moved aside
  // first. An empty file takes a line of any length.
  if (size_ > 0 && size_ + line.size() > kTraceLimit) {
    line_trace_face::Close(file_);
    file_ = -1;
    const std::string old = path_.substr(0, path_.size() - 4) + ".old.txt";
    if (!line_trace_face::Replace(path_, old)) return;
    // Creates whatever the start mode was, since the rename has just taken the file away.
    file_ = line_trace_face::OpenAppend(path_, true, size_);
    if (file_ == -1) return;
  }
  if (!line_trace_face::WriteLine(file_, line)) return TurnOff();
  size_ += line.size();
}

void LineTrace::TurnOff() {
  line_trace_face::Close(file_);
  file_ = -1;
}
