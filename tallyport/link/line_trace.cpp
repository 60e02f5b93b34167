/*
 * Wraps a serial port so that its traffic is written to a text file while the caller goes on using
 * it as a plain device. TraceLine puts the wrapper around an open device; the wrapper forwards
 * each call and hands bytes, changed settings and failures to TraceFile. TraceFile stamps and
 * writes lines under its lock, which guards the file handle and the running size. A handle of -1
 * means tracing is off, and the port works on without it.
 */
#include "line_trace.h"

#include <cstdio>

#include "settings.h"

// Bytes 41 0D sent as "tx" give the stamp, then "tx 41 0D  A." and a line end.
std::string FormatTraceChunk(const TraceStamp& at, const char* direction, const std::uint8_t* bytes,
                             std::uint32_t count) {
  char head[40];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s", at.year, at.month, at.day, at.hour,
                at.minute, at.second, at.millisecond, direction);
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex, text;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The space comes before each pair, so it also parts the first byte from the direction.
    hex += {' ', kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
    // CR and LF turn into dots too, which keeps a chunk on one line of the file.
    text += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? static_cast<char>(bytes[i]) : '.';
  }
  return head + hex + "  " + text + "\r\n";
}

// 9600 baud, 8 bits, parity 0 and stop bits 0 give "9600 8N1"; a parity or stop-bit value outside
// its table shows as "?".
std::string FormatLineSettings(const LineSettings& dcb) {
  static const char kParity[] = "NOEMS";
  static const char* const kStopBits[] = {"1", "1.5", "2"};
  return std::to_string(dcb.baudRate) + " " + std::to_string(dcb.byteSize) +
         (dcb.parity < 5 ? kParity[dcb.parity] : '?') + (dcb.stopBits < 3 ? kStopBits[dcb.stopBits] : "?");
}

TraceFile::TraceFile(std::string filePath) : path(std::move(filePath)) { file = OpenTraceFile(path, false, size); }

TraceFile::~TraceFile() {
  if (file != -1) CloseTraceFile(file);
}

bool TraceFile::IsOn() {
  std::lock_guard<std::mutex> guard(lock);
  return file != -1;
}

// A read that brought no bytes leaves no line, so idle polling does not fill the file.
void TraceFile::Chunk(const char* direction, const std::uint8_t* bytes, std::uint32_t count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> guard(lock);
  if (file != -1) Put(FormatTraceChunk(TraceClockNow(), direction, bytes, count));
}

void TraceFile::Event(const std::string& text) {
  std::lock_guard<std::mutex> guard(lock);
  if (file != -1) Put("# " + text + "\r\n");
}

// Callers hold the lock and have checked that the file is open. A line that would pass the limit
// first moves the file aside, "x.txt" becoming "x.old.txt", and starts a new one.
void TraceFile::Put(const std::string& line) {
  // An empty file takes even a line longer than the limit; rotating it would gain nothing.
  if (size > 0 && size + line.size() > kTraceFileLimit) {
    CloseTraceFile(file);
    // Cleared before the rename, so that a failure there leaves tracing off and the destructor
    // does not close the handle twice.
    file = -1;
    if (!ReplaceTraceFile(path, path.substr(0, path.size() - 4) + ".old.txt")) return;
    file = OpenTraceFile(path, true, size);
    if (file == -1) return;
  }
  if (WriteTraceLine(file, line)) {
    size += line.size();
  } else {
    // A failed write ends tracing for the rest of this object's life.
    CloseTraceFile(file);
    file = -1;
  }
}

namespace {

class TracedDevice : public SerialDevice {
 public:
  TracedDevice(std::unique_ptr<SerialDevice> traced, std::unique_ptr<TraceFile> file)
      : device(std::move(traced)), trace(std::move(file)) {}
  ~TracedDevice() override {
    // The device goes first, while the trace is still open to take the closing line.
    device.reset();
    trace->Event("port closed");
  }

  // The open line says what the port had; later lines, what it was set to.
  void Opened(const std::string& portName) {
    LineSettings dcb;
    const bool read = device->ReadSettings(dcb);
    // Left empty when the read fails, so the next successful WriteSettings is traced whatever it
    // sets.
    shownSettings = read ? FormatLineSettings(dcb) : "";
    trace->Event("Tallyport " TALLYPORT_VERSION " trace, " + portName + (read ? " " + shownSettings : ""));
  }

  bool ReadSettings(LineSettings& settings) override { return device->ReadSettings(settings); }
  bool WriteSettings(const LineSettings& settings) override {
    const bool written = device->WriteSettings(settings);
    // Setting the same values again adds no line; the comparison sees just what FormatLineSettings
    // prints.
    if (written && FormatLineSettings(settings) != shownSettings) {
      shownSettings = FormatLineSettings(settings);
      trace->Event("settings " + shownSettings);
    }
    return written;
  }
  bool SetTimeouts(const PortTimeouts& timeouts) override { return device->SetTimeouts(timeouts); }
  bool SetBufferSizes(std::uint32_t in, std::uint32_t out) override { return device->SetBufferSizes(in, out); }
  bool Purge(unsigned flags) override { return device->Purge(flags); }
  bool IsCharacterDevice() override { return device->IsCharacterDevice(); }
  bool CreateEvents() override { return device->CreateEvents(); }
  void CloseEvents() override { device->CloseEvents(); }

  // Sent bytes are traced as they go out, before an answer can come back.
  Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t deadlineMs) override {
    trace->Chunk("tx", bytes, count);
    const Transfer written = device->Write(bytes, count, deadlineMs);
    if (written.status == Transfer::Failed) trace->Event("port lost, write failed");
    return written;
  }
  Transfer Read(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t deadlineMs) override {
    const Transfer read = device->Read(buffer, bufferSize, deadlineMs);
    // Bytes that came in before a failure are traced ahead of the failure line.
    trace->Chunk("rx", buffer, read.bytes);
    if (read.status == Transfer::Failed) trace->Event("port lost, read failed");
    return read;
  }
  bool WaitWriteCompleted(std::uint32_t ms) override { return device->WaitWriteCompleted(ms); }
  void CancelTransfers() override { device->CancelTransfers(); }

 private:
  std::unique_ptr<SerialDevice> device;
  std::unique_ptr<TraceFile> trace;
  std::string shownSettings;  // touched on the window's thread only
};

}  // namespace

std::unique_ptr<SerialDevice> TraceLine(std::unique_ptr<SerialDevice> device, const std::string& portName) {
  if (!device || programDirectory.empty()) return device;
  auto trace = std::make_unique<TraceFile>(programDirectory + "\\" + kTraceFileName);
  // Checked before the device is moved, so the caller gets its own device back untraced when the
  // file can't be opened.
  if (!trace->IsOn()) return device;
  auto traced = std::make_unique<TracedDevice>(std::move(device), std::move(trace));
  traced->Opened(portName);
  return traced;
}
