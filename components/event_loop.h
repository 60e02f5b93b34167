#pragma once
// The event loop of the user-interface thread: timers and tasks posted from
// other threads, run one at a time on that thread. It exists so the components
// run unchanged over the Win32 message loop (the program), a POSIX poll loop
// (the simulator, integration tests) and a virtual-time loop (unit tests).
//
// A loop becomes the current loop of the thread that constructs it, until it
// is destroyed; components schedule on the current loop of their thread.
// Everything but Post is called on the loop's own thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class TEventLoop {
 public:
  using Task = std::function<void()>;
  using TimerId = std::uint64_t;

  TEventLoop();
  virtual ~TEventLoop();
  TEventLoop(const TEventLoop&) = delete;
  TEventLoop& operator=(const TEventLoop&) = delete;

  // The loop constructed last on this thread and not yet destroyed, or null.
  static TEventLoop* Current();

  // A periodic timer: `tick` runs every `interval` (> 0) until KillTimer.
  // Killing an unknown or already killed timer does nothing.
  virtual TimerId SetTimer(std::chrono::milliseconds interval, Task tick) = 0;
  virtual void KillTimer(TimerId id) = 0;

  // Runs `task` on the loop's thread soon. Safe from any thread; never waits
  // for the loop's thread.
  virtual void Post(Task task) = 0;

  // Runs timers and tasks until Quit. Once Quit is called, Run returns as
  // soon as the task or tick that called it is done: nothing that was
  // posted or fell due meanwhile runs (a closed window's program handles no
  // more bytes from the terminal).
  virtual void Run() = 0;
  virtual void Quit() = 0;

 private:
  TEventLoop* previous_ = nullptr;
};

// The loop of this platform: the Win32 message loop on Windows, a poll loop on
// POSIX systems.
std::unique_ptr<TEventLoop> CreatePlatformEventLoop();
