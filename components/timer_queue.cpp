/*
 * Holds deadlines by timer id and reads no clock itself: callers pass `now` to Add and RunDue.
 */
#include "timer_queue.h"

#include <algorithm>
#include <vector>

TEventLoop::TimerId TimerQueue::Add(std::chrono::milliseconds interval, Clock::time_point now,
                                    TEventLoop::Task tick) {
  const auto id = nextId_++;
  timers_[id] = Entry{interval, now + interval, std::move(tick)};
  return id;
}

void TimerQueue::Remove(TEventLoop::TimerId id) { timers_.erase(id); }

std::optional<TimerQueue::Clock::time_point> TimerQueue::NextDue() const {
  std::optional<Clock::time_point> next;
  for (const auto& [id, entry] : timers_)
    if (!next || entry.due < *next) next = entry.due;
  return next;
}

void TimerQueue::RunDue(Clock::time_point now) {
  // Ticks may add or erase entries, so the due ids are copied before any runs.
  std::vector<std::pair<Clock::time_point, TEventLoop::TimerId>> due;
  for (const auto& [id, entry] : timers_)
    if (entry.due <= now) due.emplace_back(entry.due, id);
  // Equal deadlines fire in id order, the order they were added.
  std::sort(due.begin(), due.end());
  for (const auto& [when, id] : due) {
    auto it = timers_.find(id);
    if (it == timers_.end()) continue;  // killed by an earlier tick
    // Counted from `now`, so missed ticks are dropped: a 10 ms timer due at 100 but run at 135 is
    // next due at 145.
    it->second.due = now + it->second.interval;
    auto tick = it->second.tick;  // the tick may kill its own timer
    tick();
  }
}
