/*
 * Passes tasks between threads through one mutex-guarded FIFO.
 */
#include "task_queue.h"

void TaskQueue::Push(TEventLoop::Task task) {
  std::lock_guard<std::mutex> guard(lock_);
  tasks_.push_back(std::move(task));
}

void TaskQueue::RunAll() {
  const bool never = false;
  RunAll(never);
}

void TaskQueue::RunAll(const bool& stop) {
  // `stop` is a reference read again before each pop, so a task that sets it leaves the rest
  // queued.
  while (!stop) {
    TEventLoop::Task task;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();  // outside the lock: the task may post
  }
}
