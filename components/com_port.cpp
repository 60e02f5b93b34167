#include "com_port.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "event_loop.h"

namespace {

constexpr std::size_t kInputLimit = 65536;  // beyond this, received bytes are lost (an overrun)
constexpr std::int32_t kEventLimit = 1024;  // the port's input queue: the most one event reports

std::int32_t BaudRateValue(TBaudRate rate) {
  switch (rate) {
    case TBaudRate::br110: return 110;
    case TBaudRate::br300: return 300;
    case TBaudRate::br600: return 600;
    case TBaudRate::br1200: return 1200;
    case TBaudRate::br2400: return 2400;
    case TBaudRate::br4800: return 4800;
    case TBaudRate::br9600: return 9600;
    case TBaudRate::br14400: return 14400;
    case TBaudRate::br19200: return 19200;
    case TBaudRate::br38400: return 38400;
    case TBaudRate::br56000: return 56000;
    case TBaudRate::br57600: return 57600;
    case TBaudRate::br115200: return 115200;
    case TBaudRate::br128000: return 128000;
    case TBaudRate::br256000: return 256000;
    case TBaudRate::brCustom: break;
  }
  return 0;
}

}  // namespace

// What the line's thread and the loop's thread share. Posted tasks hold it
// weakly: a task that runs after the port closed finds `port` empty.
struct TComPort::Inbox {
  std::mutex lock;
  std::vector<std::uint8_t> bytes;
  bool posted = false;
  bool lost = false;      // the device is gone; reported once
  bool lostTold = false;  // touched on the loop's thread only
  TEventLoop* loop = nullptr;
  TComPort* port = nullptr;  // touched on the loop's thread only
};

TFlowControl TComFlowControl::FlowControl() const {
  const bool rts = ControlRTS == TRTSFlowControl::rtsHandshake;
  if (rts && OutCTSFlow && !XonXoffIn && !XonXoffOut) return TFlowControl::fcHardware;
  if (!rts && !OutCTSFlow && XonXoffIn && XonXoffOut) return TFlowControl::fcSoftware;
  if (!rts && !OutCTSFlow && !XonXoffIn && !XonXoffOut) return TFlowControl::fcNone;
  return TFlowControl::fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl value) {
  switch (value) {
    case TFlowControl::fcHardware:
      ControlRTS = TRTSFlowControl::rtsHandshake;
      OutCTSFlow = true;
      XonXoffIn = XonXoffOut = false;
      break;
    case TFlowControl::fcSoftware:
      ControlRTS = TRTSFlowControl::rtsDisable;
      OutCTSFlow = false;
      XonXoffIn = XonXoffOut = true;
      break;
    case TFlowControl::fcNone:
      ControlRTS = TRTSFlowControl::rtsDisable;
      OutCTSFlow = false;
      XonXoffIn = XonXoffOut = false;
      break;
    case TFlowControl::fcCustom:
      break;
  }
}

TComPort::TComPort(TComponent* AOwner) : TComponent(AOwner), opener_(OpenPlatformSerialLine) {}

TComPort::~TComPort() { Close(); }

SerialSettings TComPort::LineSettings() const {
  SerialSettings s;
  s.baudRate = baudRate_ == TBaudRate::brCustom ? customBaudRate_ : BaudRateValue(baudRate_);
  s.dataBits = 5 + static_cast<int>(dataBits_);
  s.stopBits = stopBits_;
  s.parity = parity_.Bits;
  s.parityCheck = parity_.Check;
  s.controlRts = flowControl_.ControlRTS;
  s.outCtsFlow = flowControl_.OutCTSFlow;
  s.xonXoffIn = flowControl_.XonXoffIn;
  s.xonXoffOut = flowControl_.XonXoffOut;
  return s;
}

bool TComPort::Open() {
  if (Connected()) return true;
  if (!opener_) return false;
  auto inbox = std::make_shared<Inbox>();
  inbox->loop = TEventLoop::Current();
  inbox->port = this;
  std::weak_ptr<Inbox> weak = inbox;
  // Runs on the line's thread: keep the bytes (or that the device is gone),
  // and wake the loop once.
  auto sink = [weak, trace = trace_](const std::uint8_t* data, std::size_t count) {
    if (trace && data) trace->Chunk(false, data, count);
    if (trace && !data) trace->Event("port lost");
    const auto in = weak.lock();
    if (!in) return;
    std::lock_guard<std::mutex> guard(in->lock);
    if (data == nullptr) {
      in->lost = true;
    } else {
      const std::size_t room = kInputLimit - std::min(kInputLimit, in->bytes.size());
      in->bytes.insert(in->bytes.end(), data, data + std::min(count, room));
    }
    PostDelivery(in, weak);
  };
  inbox_ = inbox;
  // Traced before the line exists: its first bytes may come at once.
  if (trace_) {
    const SerialSettings settings = LineSettings();
    trace_->Opened(port_, TraceSettingsText(static_cast<std::uint32_t>(settings.baudRate), settings.dataBits,
                                            static_cast<int>(settings.parity), static_cast<int>(settings.stopBits)));
  }
  line_ = opener_(port_, LineSettings(), sink);
  if (!line_) {
    if (trace_) trace_->Event("port not opened");
    inbox_.reset();
    return false;
  }
  openTrace_ = trace_;
  return true;
}

void TComPort::Close() {
  line_.reset();  // joins the reader: the sink is not called after this
  if (inbox_) inbox_->port = nullptr;
  inbox_.reset();
  if (openTrace_) openTrace_->Event("port closed");
  openTrace_.reset();
}

std::int32_t TComPort::Write(const void* buffer, std::int32_t count) {
  if (!line_ || count <= 0) return 0;
  if (openTrace_) openTrace_->Chunk(true, static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count));
  const auto written = line_->Write(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(count));
  if (written < static_cast<std::size_t>(count)) {
    if (openTrace_)
      openTrace_->Event("port lost, " + std::to_string(written) + " of " + std::to_string(count) + " bytes sent");
    // Reported from the loop, not from inside the caller's own handler.
    std::lock_guard<std::mutex> guard(inbox_->lock);
    inbox_->lost = true;
    PostDelivery(inbox_, inbox_);
  }
  return static_cast<std::int32_t>(written);
}

std::int32_t TComPort::Read(void* buffer, std::int32_t count) {
  if (!inbox_ || count <= 0) return 0;
  std::lock_guard<std::mutex> guard(inbox_->lock);
  auto& bytes = inbox_->bytes;
  const auto n = std::min(bytes.size(), static_cast<std::size_t>(count));
  std::memcpy(buffer, bytes.data(), n);
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<std::int32_t>(n);
}

std::int32_t TComPort::InputCount() const {
  if (!inbox_) return 0;
  std::lock_guard<std::mutex> guard(inbox_->lock);
  return static_cast<std::int32_t>(inbox_->bytes.size());
}

// Called with the inbox locked.
void TComPort::PostDelivery(const std::shared_ptr<Inbox>& inbox, std::weak_ptr<Inbox> weak) {
  if (inbox->posted || inbox->loop == nullptr) return;
  inbox->posted = true;
  inbox->loop->Post([weak] {
    const auto target = weak.lock();
    if (target && target->port != nullptr) target->port->DeliverReceived(target);
  });
}

void TComPort::DeliverReceived(const std::shared_ptr<Inbox>& inbox) {
  {
    std::lock_guard<std::mutex> guard(inbox->lock);
    inbox->posted = false;
  }
  while (inbox_ == inbox && onRxChar_.Assigned()) {
    const std::int32_t waiting = InputCount();
    if (waiting == 0) break;
    onRxChar_(this, std::min(waiting, kEventLimit));
    // Stop when the handler closed the port or left the bytes unread; bytes
    // that arrive meanwhile post a new delivery.
    if (inbox_ != inbox || InputCount() >= waiting) return;
  }
  if (inbox_ != inbox || inbox->lostTold) return;
  {
    std::lock_guard<std::mutex> guard(inbox->lock);
    if (!inbox->lost) return;
  }
  inbox->lostTold = true;
  onLost_(this);
}
