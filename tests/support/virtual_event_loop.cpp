/*
 * Drives timers and posted tasks on a clock that moves only when a test advances or runs the loop.
 */
#include "virtual_event_loop.h"

TEventLoop::TimerId TVirtualEventLoop::SetTimer(std::chrono::milliseconds interval, Task tick) {
  return timers_.Add(interval, now_, std::move(tick));
}

void TVirtualEventLoop::KillTimer(TimerId id) { timers_.Remove(id); }

void TVirtualEventLoop::Post(Task task) { tasks_.Push(std::move(task)); }

void TVirtualEventLoop::RunPending() { tasks_.RunAll(); }

void TVirtualEventLoop::AdvanceBy(std::chrono::milliseconds duration) {
  const auto target = now_ + duration;
  RunPending();
  // NextDue is asked again each round because ticks and tasks may set or kill timers. With one
  // timer due at 400 ms, AdvanceBy(1000) from zero stops at 400, then ends at 1000.
  for (auto due = timers_.NextDue(); due && *due <= target; due = timers_.NextDue()) {
    now_ = *due;
    timers_.RunDue(now_);
    RunPending();
  }
  now_ = target;
}

void TVirtualEventLoop::Run() {
  // Cleared here, so a Quit made before Run has no effect.
  quit_ = false;
  RunPending();
  while (!quit_) {
    const auto due = timers_.NextDue();
    if (!due) break;
    now_ = *due;
    timers_.RunDue(now_);
    RunPending();
  }
}

std::chrono::milliseconds TVirtualEventLoop::Elapsed() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - Clock::time_point{});
}
