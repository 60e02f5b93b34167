#pragma once
// An event loop on virtual time for unit tests: nothing happens until the test
// runs the posted tasks or moves the clock, so a 2500 ms time-out is tested in
// microseconds and in a fixed order.

#include "event_loop.h"
#include "task_queue.h"
#include "timer_queue.h"

class TVirtualEventLoop : public TEventLoop {
 public:
  using Clock = TimerQueue::Clock;

  TimerId SetTimer(std::chrono::milliseconds interval, Task tick) override;
  void KillTimer(TimerId id) override;
  void Post(Task task) override;
  // Runs tasks and timers, moving the clock from deadline to deadline, until
  // Quit or until nothing is left to run.
  void Run() override;
  void Quit() override { quit_ = true; }

  // Runs the posted tasks (and those they post) without moving the clock.
  void RunPending();
  // Moves the clock by `duration`, firing every timer that falls due on the
  // way at its own deadline; posted tasks run before each timer and at the end.
  void AdvanceBy(std::chrono::milliseconds duration);

  // Virtual time since the loop was made.
  std::chrono::milliseconds Elapsed() const;
  bool HasTimers() const { return timers_.NextDue().has_value(); }

 private:
  Clock::time_point now_{};
  TimerQueue timers_;
  TaskQueue tasks_;
  bool quit_ = false;
};
