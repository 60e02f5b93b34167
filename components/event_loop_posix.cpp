// The POSIX face of the event loop: poll() on a wake-up pipe, with the timers'
// next deadline as the poll's time limit.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include "event_loop.h"
#include "task_queue.h"
#include "timer_queue.h"

namespace {

class TPollEventLoop : public TEventLoop {
 public:
  TPollEventLoop() {
    // Non-blocking ends let Drain stop once the pipe is empty and keep Wake from waiting on a full
    // one.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  }
  ~TPollEventLoop() override {
    for (int fd : wake_)
      if (fd >= 0) close(fd);
  }

  TimerId SetTimer(std::chrono::milliseconds interval, Task tick) override {
    return timers_.Add(interval, TimerQueue::Clock::now(), std::move(tick));
  }
  void KillTimer(TimerId id) override { timers_.Remove(id); }

  void Post(Task task) override {
    // The task is queued before the wake-up; the other way round, the loop could wake, find
    // nothing and sleep again.
    tasks_.Push(std::move(task));
    Wake();
  }

  void Run() override {
    quit_ = false;
    while (!quit_) {
      tasks_.RunAll(quit_);
      if (quit_) break;
      // With no timer set, poll waits without limit until a byte arrives.
      int timeout = -1;
      if (const auto due = timers_.NextDue()) {
        // Rounded up, since 0.4 ms cut to 0 would make the loop spin until the timer is due. An
        // overdue timer gives a negative value, which poll would take as no limit, so it becomes
        // 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - TimerQueue::Clock::now());
        timeout = left.count() < 0 ? 0 : static_cast<int>(left.count());
      }
      pollfd p{wake_[0], POLLIN, 0};
      if (poll(&p, 1, timeout) > 0) Drain();
      if (!quit_) timers_.RunDue(TimerQueue::Clock::now());
    }
  }

  void Quit() override {
    quit_ = true;
    Wake();
  }

 private:
  void Wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost.
    [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
  }
  void Drain() {
    char buffer[64];
    while (read(wake_[0], buffer, sizeof buffer) > 0) {
    }
  }
  int wake_[2] = {-1, -1};
  TimerQueue timers_;
  TaskQueue tasks_;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<TEventLoop> CreatePlatformEventLoop() { return std::make_unique<TPollEventLoop>(); }
