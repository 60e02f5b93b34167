#pragma once
// The Win32 face of the event loop, for Windows-only code that needs more than
// the portable interface: the window code hands each message to its dialog
// navigation (IsDialogMessage) through the pre-translate hook.
//
// Timers are SetTimer timers of a hidden message-only window; posted tasks
// wake that window with PostMessage, so both run inside any message loop of
// the thread, modal ones (message boxes) included.

#include <windows.h>

#include <functional>
#include <map>

#include "event_loop.h"
#include "task_queue.h"

class TWin32EventLoop : public TEventLoop {
 public:
  TWin32EventLoop();
  ~TWin32EventLoop() override;

  TimerId SetTimer(std::chrono::milliseconds interval, Task tick) override;
  void KillTimer(TimerId id) override;
  void Post(Task task) override;
  void Run() override;
  void Quit() override;

  // Called with every message Run takes from the queue; returning true means
  // the hook handled it and it is not dispatched.
  void SetPreTranslate(std::function<bool(MSG&)> hook) { preTranslate_ = std::move(hook); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  std::map<TimerId, Task> timers_;
  TimerId nextTimer_ = 1;
  TaskQueue tasks_;
  std::function<bool(MSG&)> preTranslate_;
  bool quit_ = false;  // Quit was called: Run ends, no task runs any more
};
