#pragma once
// One owned Win32 handle: a kernel object, a GDI object or a device context,
// closed once by `Close` when its owner lets it go. A null handle, or
// INVALID_HANDLE_VALUE (what a failed CreateFile gives), is none and is never
// closed.

#include <windows.h>

#include <utility>

template <class T, auto Close>
class Win32Handle {
 public:
  Win32Handle() = default;
  explicit Win32Handle(T handle) : handle_(handle) {}
  ~Win32Handle() { reset(); }
  Win32Handle(Win32Handle&& other) noexcept : handle_(other.release()) {}
  Win32Handle& operator=(Win32Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;

  T get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != reinterpret_cast<T>(INVALID_HANDLE_VALUE); }
  // Gives the handle up without closing it.
  T release() { return std::exchange(handle_, nullptr); }
  // Closes the handle held, if any, and holds `handle` instead.
  void reset(T handle = nullptr) {
    if (valid()) Close(handle_);
    handle_ = handle;
  }

 private:
  T handle_ = nullptr;
};

// A device context of GetDC, given back to the window it came from.
inline void ReleaseWindowDC(HDC dc) { ReleaseDC(WindowFromDC(dc), dc); }

using KernelHandle = Win32Handle<HANDLE, &CloseHandle>;
using GdiFont = Win32Handle<HFONT, &DeleteObject>;
using GdiBitmap = Win32Handle<HBITMAP, &DeleteObject>;
using WindowDC = Win32Handle<HDC, &ReleaseWindowDC>;
using MemoryDC = Win32Handle<HDC, &DeleteDC>;
