#pragma once
// The line trace: what the port carries, for a support technician. On when a
// file named Tallyport-trace.txt is beside the program as a line opens (an
// empty one turns it on, deleting it turns it off); the trace is appended to
// that file. Each chunk written to or read from the port is one text line,
//   2026-12-16 12:00:01.204 tx 52 45 41 44 0D  READ.
// (local time to the millisecond, tx sent or rx received, the bytes in hex,
// then as text with every byte outside 0x20..0x7E shown as "."), and events
// are lines starting "# ". Lines end with CR LF and are appended with one
// write call each. When a line would take the file past kTraceFileLimit, the
// file becomes Tallyport-trace.old.txt (replacing an older one) and a fresh
// Tallyport-trace.txt starts, so the trace stays on. A file that cannot be
// opened or written turns the trace off for the rest of the run, silently:
// the collection goes the same with or without it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "serial_device.h"

constexpr char kTraceFileName[] = "Tallyport-trace.txt";
constexpr std::uint64_t kTraceFileLimit = 1u << 20;

struct TraceStamp {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// One chunk's line, CR LF included; `direction` is "tx" or "rx".
std::string FormatTraceChunk(const TraceStamp& at, const char* direction, const std::uint8_t* bytes,
                             std::uint32_t count);
// The DCB's rate and framing as a technician writes them: "115200 8N1".
std::string FormatLineSettings(const LineSettings& dcb);

// The open trace file. The receiver thread and the window's thread both
// write to it, one line at a time under its lock.
class TraceFile {
 public:
  // Appends to `path` (a ".txt" name) only when that file exists.
  explicit TraceFile(std::string filePath);
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  bool IsOn();
  void Chunk(const char* direction, const std::uint8_t* bytes, std::uint32_t count);
  void Event(const std::string& text);  // "port closed" is written "# port closed"

 private:
  void Put(const std::string& line);  // with lock held

  std::mutex lock;
  const std::string path;
  std::intptr_t file = -1;
  std::uint64_t size = 0;
};

// When the trace file is beside the program (programDirectory): a device that
// passes every call to `device` and traces what it opens with, its settings
// changes, every transfer, a lost port and the close. Otherwise, or for no
// device, `device` itself. `portName` is how the line is called ("COM3").
std::unique_ptr<SerialDevice> TraceLine(std::unique_ptr<SerialDevice> device, const std::string& portName);

// The platform face: the clock with milliseconds and an append-only file
// shared for reading. OpenTraceFile gives -1 when the file cannot be opened
// (or, without `create`, does not exist); `bytes` is what it holds.
TraceStamp TraceClockNow();
std::intptr_t OpenTraceFile(const std::string& path, bool create, std::uint64_t& bytes);
bool WriteTraceLine(std::intptr_t handle, const std::string& line);
void CloseTraceFile(std::intptr_t handle);
// Renames `from` to `to`, replacing `to`.
bool ReplaceTraceFile(const std::string& from, const std::string& to);
