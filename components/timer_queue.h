#pragma once
// The timers of a loop that keeps its own clock (the poll loop, the virtual
// loop): deadlines in a table, fired in deadline order. A tick may set or kill
// any timer, its own included.

#include <chrono>
#include <map>
#include <optional>

#include "event_loop.h"

class TimerQueue {
 public:
  using Clock = std::chrono::steady_clock;

  TEventLoop::TimerId Add(std::chrono::milliseconds interval, Clock::time_point now, TEventLoop::Task tick);
  void Remove(TEventLoop::TimerId id);
  std::optional<Clock::time_point> NextDue() const;
  // Fires every timer due at `now`, each at most once; a fired timer's next
  // deadline is `now` + its interval.
  void RunDue(Clock::time_point now);

 private:
  struct Entry {
    std::chrono::milliseconds interval;
    Clock::time_point due;
    TEventLoop::Task tick;
  };
  std::map<TEventLoop::TimerId, Entry> timers_;
  TEventLoop::TimerId nextId_ = 1;
};
