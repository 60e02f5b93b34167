#pragma once
// The tasks posted to a loop: any thread may push, the loop's own thread runs
// them in order. A running task may post more; they run in the same pass.

#include <deque>
#include <mutex>

#include "event_loop.h"

class TaskQueue {
 public:
  void Push(TEventLoop::Task task);
  void RunAll();
  // The same, but stops before the next task once `stop` is true: a loop told
  // to quit by one task runs none after it.
  void RunAll(const bool& stop);

 private:
  std::mutex lock_;
  std::deque<TEventLoop::Task> tasks_;
};
