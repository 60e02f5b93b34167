#pragma once
// A platform service the collector calls through one pointer, so that tests
// can put a fake in place of the real thing (message boxes, keystrokes, the
// clock, the viewer, the Save As dialog). Each service's platform face file
// (foo_win32.cpp or foo_posix.cpp) defines the seam with its own face.

template <class Service>
class Seam {
 public:
  explicit Seam(Service& platform) : platform_(platform) {}
  Seam(const Seam&) = delete;
  Seam& operator=(const Seam&) = delete;

  Service& operator*() const { return replacement_ ? *replacement_ : platform_; }
  Service* operator->() const { return &**this; }

  // Puts `replacement` in place of the platform face; nullptr restores it.
  // Returns what was in place before. Not for use while a collection runs.
  Service* Replace(Service* replacement) {
    Service* before = replacement_;
    replacement_ = replacement;
    return before;
  }

 private:
  Service& platform_;
  Service* replacement_ = nullptr;
};

// Puts a fake in place for the lifetime of this object.
template <class Service>
class ScopedReplacement {
 public:
  ScopedReplacement(Seam<Service>& seam, Service& fake) : seam_(seam), before_(seam.Replace(&fake)) {}
  ~ScopedReplacement() { seam_.Replace(before_); }
  ScopedReplacement(const ScopedReplacement&) = delete;
  ScopedReplacement& operator=(const ScopedReplacement&) = delete;

 private:
  Seam<Service>& seam_;
  Service* before_;
};
