#pragma once
// The line trace: what a serial line carries, for a support technician. Each
// chunk written to or read from the line is one text line,
//   2026-12-16 12:00:01.204 tx 52 45 41 44 0D  READ.
// (local time to the millisecond, tx sent or rx received, the bytes in hex,
// then as text with every byte outside 0x20..0x7E shown as "."), and events
// are lines starting "# ". Lines end with CR LF and are appended with one
// write call each. When a line would take the file past kTraceLimit, the
// file becomes "<name>.old.txt" (replacing an older one) and a fresh file
// starts, so the trace stays on. A file that cannot be opened or written
// turns the trace off for good, silently: the line works the same with or
// without it.
//
// A trace may be given a mask for what the line receives (what a program
// sends it makes itself). The mask sees the received bytes as one stream and
// may need the bytes that follow a chunk to know what to hide in it: such a
// chunk's line, and every line after it, waits until the mask has settled
// its bytes, at the latest until the next event, Flush or the trace's end.
// Each line keeps its own time.
//
// Chunks come from the line's reader thread and from the thread that
// writes, so the trace takes a lock for each line.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

constexpr std::uint64_t kTraceLimit = 1u << 20;

struct TraceTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// One chunk's line, CR LF included.
std::string TraceChunkLine(const TraceTime& at, bool sent, const std::uint8_t* data, std::size_t count);
// A line's settings as a technician writes them: "1200 7E1". `parity` counts
// none, odd, even, mark, space; `stopBits` one, one and a half, two, as the
// DCB does; anything else shows as "?".
std::string TraceSettingsText(std::uint32_t baudRate, int dataBits, int parity, int stopBits);

// Masks `stream`, the received bytes not settled yet, in place, and returns
// how many of its first bytes are settled: no later byte changes them, and
// the bytes after them are masked the same without them. `ended`: no more
// bytes come, all are settled.
using TraceMask = std::function<std::size_t(std::string& stream, bool ended)>;

// Whether a trace makes its file or only appends to one already there (the
// file's presence is then the switch that turns the trace on).
enum class TraceFileStart { Create, OnlyIfPresent };

class LineTrace {
 public:
  // `path` names a ".txt" file as the platform's file calls take it;
  // `title` opens the port's event line ("paiement 1.12.0" gives
  // "# paiement 1.12.0 trace, COM1 1200 7E1").
  LineTrace(std::string path, TraceFileStart start, std::string title, TraceMask mask = {});
  ~LineTrace();
  LineTrace(const LineTrace&) = delete;
  LineTrace& operator=(const LineTrace&) = delete;

  bool On();
  // `settings` is TraceSettingsText's, or empty when the port's are unknown.
  void Opened(const std::string& port, const std::string& settings);
  void Chunk(bool sent, const std::uint8_t* data, std::size_t count);
  // "port closed" is written "# port closed". An event ends the received
  // stream: the lines waiting for the mask are written before it.
  void Event(const std::string& text);
  // Writes the lines waiting for the mask as if the stream ended here (the
  // program is about to end with its port open).
  void Flush();

 private:
  struct Waiting {
    TraceTime at;
    bool sent;
    std::string bytes;  // for a received chunk, its length only counts
  };
  void Settle(bool ended);            // with lock_ held
  void Put(const std::string& line);  // with lock_ held
  void TurnOff();                     // with lock_ held

  std::mutex lock_;
  const std::string path_;
  const std::string title_;
  const TraceMask mask_;
  std::intptr_t file_ = -1;
  std::uint64_t size_ = 0;
  std::deque<Waiting> waiting_;  // lines not written yet, in order
  std::string open_;             // received bytes the mask has not settled
  std::string settled_;          // received bytes settled and masked, their lines not written yet
};

// The platform face: the clock and an append-only file shared for reading.
namespace line_trace_face {
TraceTime Now();
// -1 when the file cannot be opened (or, without `create`, does not exist);
// `size` is what it holds.
std::intptr_t OpenAppend(const std::string& path, bool create, std::uint64_t& size);
bool WriteLine(std::intptr_t file, const std::string& line);
void Close(std::intptr_t file);
// Renames `from` to `to`, replacing `to`.
bool Replace(const std::string& from, const std::string& to);
}  // namespace line_trace_face
