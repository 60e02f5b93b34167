/*
 * Keeps at most one loop timer registered, replacing it through Restart when a property changes.
 */
#include "timer.h"

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {}

// The registered tick captures `this`, so it must be killed before the object goes.
TTimer::~TTimer() { Stop(); }

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  Restart();
}

void TTimer::SetInterval(std::uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  interval_ = milliseconds;
  Restart();
}

// Unlike the other setters this compares nothing: assigning even the same handler begins a new
// interval.
void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  Restart();
}

void TTimer::Stop() {
  if (loop_ != nullptr && id_ != 0) loop_->KillTimer(id_);
  loop_ = nullptr;
  id_ = 0;
}

void TTimer::Restart() {
  Stop();
  if (!enabled_ || interval_ == 0 || !onTimer_.Assigned()) return;
  loop_ = TEventLoop::Current();
  if (loop_ == nullptr) return;  // no loop on this thread: nothing can tick
  id_ = loop_->SetTimer(std::chrono::milliseconds(interval_), [this] { onTimer_(this); });
}
