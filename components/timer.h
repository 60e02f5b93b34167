#pragma once
// TTimer: raises OnTimer every Interval milliseconds while Enabled, on the
// event loop current on its thread. As with the component library it stands
// in for, a new timer is enabled with an interval of 1000 ms, it runs only
// when it also has an OnTimer handler and a non-zero interval, and setting a
// property to the value it already has changes nothing (an enabled timer is
// not restarted by enabling it again).

#include <cstdint>

#include "component.h"
#include "event_loop.h"

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* AOwner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t milliseconds);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);

 private:
  void Restart();
  void Stop();

  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  TNotifyEvent onTimer_;
  TEventLoop* loop_ = nullptr;
  TEventLoop::TimerId id_ = 0;
};
