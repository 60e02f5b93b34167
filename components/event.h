#pragma once
// Component events: a handler bound to an object and one of its methods (or
// any callable), raised only when assigned. Data() names the object the
// handler belongs to, so a component can tell whether a port's event is still
// bound to it.

#include <functional>
#include <string>
#include <utility>

class TObject {
 public:
  virtual ~TObject() = default;
};

template <typename... Args>
class TEvent {
 public:
  TEvent() = default;

  template <typename Object, typename Class>
  TEvent(Object* object, void (Class::*method)(Args...))
      : data_(object), handler_([object, method](Args... args) { (object->*method)(args...); }) {}

  explicit TEvent(std::function<void(Args...)> handler, const void* data = nullptr)
      : data_(data), handler_(std::move(handler)) {}

  bool Assigned() const { return static_cast<bool>(handler_); }
  const void* Data() const { return data_; }

  // Raises the event when a handler is assigned. The handler is copied first:
  // it may reassign this very event while it runs.
  void operator()(Args... args) const {
    if (!handler_) return;
    auto handler = handler_;
    handler(args...);
  }

 private:
  const void* data_ = nullptr;
  std::function<void(Args...)> handler_;
};

using TNotifyEvent = TEvent<TObject*>;
