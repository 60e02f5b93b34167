#pragma once
// One owned handle (a kernel object, a GDI object, a device context, a
// registry key), closed once by `Close` when its owner lets it go. Zero is
// none and is never closed; for a pointer, so is all bits set
// (INVALID_HANDLE_VALUE, what a failed CreateFile gives).

#include <cstdint>
#include <type_traits>
#include <utility>

template <class T, auto Close>
class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(T handle) : handle_(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;

  T get() const { return handle_; }
  bool valid() const {
    if constexpr (std::is_pointer_v<T>)
      return handle_ != nullptr && handle_ != reinterpret_cast<T>(~std::uintptr_t{0});
    else
      return handle_ != T{};
  }
  // Gives the handle up without closing it.
  T release() { return std::exchange(handle_, T{}); }
  // Closes the handle held, if any, and holds `handle` instead.
  void reset(T handle = T{}) {
    if (valid()) Close(handle_);
    handle_ = handle;
  }

 private:
  T handle_{};
};
