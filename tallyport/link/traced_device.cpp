/*
 * Puts a recorder between a serial device and its user. TraceLine decides whether to wrap: it
 * returns the device itself, or a TracedDevice that owns both the device and the trace and passes
 * the device's results on unchanged. Opened runs once, right after construction, and sets the
 * settings text that WriteSettings compares against.
 */
#include "traced_device.h"

#include "line_trace.h"
#include "settings.h"

namespace {

// The DCB's rate and framing as a technician writes them: "115200 8N1".
std::string FormatLineSettings(const LineSettings& dcb) {
  return TraceSettingsText(dcb.baudRate, dcb.byteSize, dcb.parity, dcb.stopBits);
}

class TracedDevice : public SerialDevice {
 public:
  TracedDevice(std::unique_ptr<SerialDevice> traced, std::unique_ptr<LineTrace> file)
      : device(std::move(traced)), trace(std::move(file)) {}
  // Closes the port first, so the event is written once that has happened. Left to member order,
  // the trace would be destroyed before the device.
  ~TracedDevice() override {
    device.reset();
    trace->Event("port closed");
  }

  // The open line says what the port had; later lines, what it was set to.
  void Opened(const std::string& portName) {
    LineSettings dcb;
    const bool read = device->ReadSettings(dcb);
    // Unreadable settings count as an empty text, so the first settings written successfully
    // afterwards differ from it and get their own line.
    shownSettings = read ? FormatLineSettings(dcb) : "";
    trace->Opened(portName, shownSettings);
  }

  bool ReadSettings(LineSettings& settings) override { return device->ReadSettings(settings); }
  bool WriteSettings(const LineSettings& settings) override {
    const bool written = device->WriteSettings(settings);
    // Compares rate and framing only. After opening at 9600 8N1, writing 9600 8N1 again adds
    // nothing, while 115200 8N1 adds one line; a refused change adds none.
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
    trace->Chunk(true, bytes, count);
    const Transfer written = device->Write(bytes, count, deadlineMs);
    if (written.status == Transfer::Failed) trace->Event("port lost, write failed");
    return written;
  }
  Transfer Read(std::uint8_t* buffer, std::uint32_t bufferSize, std::uint32_t deadlineMs) override {
    const Transfer read = device->Read(buffer, bufferSize, deadlineMs);
    // Uses the count received, not the buffer size, and comes before the failure event, so bytes
    // that arrived ahead of a lost port are still traced.
    trace->Chunk(false, buffer, read.bytes);
    if (read.status == Transfer::Failed) trace->Event("port lost, read failed");
    return read;
  }
  bool WaitWriteCompleted(std::uint32_t ms) override { return device->WaitWriteCompleted(ms); }
  void CancelTransfers() override { device->CancelTransfers(); }

 private:
  std::unique_ptr<SerialDevice> device;
  std::unique_ptr<LineTrace> trace;
  std::string shownSettings;  // touched on the window's thread only
};

}  // namespace

std::unique_ptr<SerialDevice> TraceLine(std::unique_ptr<SerialDevice> device, const std::string& portName,
                                        const std::string& directory) {
  if (!device || directory.empty()) return device;
  auto trace = std::make_unique<LineTrace>(TraceFilePath(directory + "\\" + kTraceFileName),
                                           TraceFileStart::OnlyIfPresent, "Tallyport " TALLYPORT_VERSION);
  // The device is moved only after this check, so the caller gets it back untouched when tracing
  // is off.
  if (!trace->On()) return device;
  auto traced = std::make_unique<TracedDevice>(std::move(device), std::move(trace));
  traced->Opened(portName);
  return traced;
}
