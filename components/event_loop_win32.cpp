#include "event_loop_win32.h"

namespace {

constexpr UINT kRunTasks = WM_APP + 1;
constexpr UINT kQuit = WM_APP + 2;
constexpr char kClassName[] = "TWin32EventLoop";

}  // namespace

TWin32EventLoop::TWin32EventLoop() {
  static const ATOM windowClass = [] {
    WNDCLASSA description{};
    description.lpfnWndProc = &TWin32EventLoop::WindowProc;
    description.hInstance = GetModuleHandleA(nullptr);
    description.lpszClassName = kClassName;
    return RegisterClassA(&description);
  }();
  (void)windowClass;
  window_ = CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                            nullptr);
  if (window_ != nullptr) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TWin32EventLoop::~TWin32EventLoop() {
  if (window_ == nullptr) return;
  for (const auto& [id, tick] : timers_) ::KillTimer(window_, static_cast<UINT_PTR>(id));
  SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

LRESULT CALLBACK TWin32EventLoop::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* loop = reinterpret_cast<TWin32EventLoop*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (loop != nullptr) {
    switch (message) {
      case WM_TIMER: {
        const auto it = loop->timers_.find(static_cast<TimerId>(wParam));
        if (it != loop->timers_.end()) {
          auto tick = it->second;  // the tick may kill its own timer
          tick();
        }
        return 0;
      }
      case kRunTasks:
        loop->tasks_.RunAll(loop->quit_);
        return 0;
      case kQuit:
        PostQuitMessage(0);
        return 0;
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEventLoop::TimerId TWin32EventLoop::SetTimer(std::chrono::milliseconds interval, Task tick) {
  const TimerId id = nextTimer_++;
  timers_[id] = std::move(tick);
  const auto ms = interval.count() < USER_TIMER_MINIMUM ? USER_TIMER_MINIMUM : static_cast<UINT>(interval.count());
  ::SetTimer(window_, static_cast<UINT_PTR>(id), ms, nullptr);
  return id;
}

void TWin32EventLoop::KillTimer(TimerId id) {
  if (timers_.erase(id) != 0) ::KillTimer(window_, static_cast<UINT_PTR>(id));
}

void TWin32EventLoop::Post(Task task) {
  tasks_.Push(std::move(task));
  PostMessageA(window_, kRunTasks, 0, 0);
}

void TWin32EventLoop::Run() {
  quit_ = false;
  MSG msg;
  while (!quit_ && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    if (preTranslate_ && preTranslate_(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void TWin32EventLoop::Quit() {
  // The loop ends as soon as the message being handled is done. WM_QUIT
  // alone would wait behind every message posted before it, and the tasks
  // they bring would run on after the window has closed; it is still
  // posted, to end a modal loop (a message box) that runs meanwhile.
  quit_ = true;
  PostMessageA(window_, kQuit, 0, 0);
}

std::unique_ptr<TEventLoop> CreatePlatformEventLoop() { return std::make_unique<TWin32EventLoop>(); }
