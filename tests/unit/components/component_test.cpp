// The component base: ownership and removal notices.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "component.h"

namespace {

// Records the notices it hears and its own destruction.
class Listener : public TComponent {
 public:
  // The log is held by reference and must outlive the listener, so the tests declare it before the
  // form that owns the listeners.
  Listener(TComponent* owner, std::string name, std::vector<std::string>& log) : TComponent(owner), log_(log) {
    SetName(std::move(name));
  }
  // This body runs before the base destructor, so a component logs its own end ahead of the
  // notices its siblings log about it.
  ~Listener() override { log_.push_back(Name() + " destroyed"); }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // The component that goes is already past its derived destructor here, and only its TComponent
    // part, with the name, can still be used.
    if (Operation == TOperation::opRemove) log_.push_back(Name() + " heard " + AComponent->Name() + " go");
  }

 private:
  std::vector<std::string>& log_;
};

TEST(Component, OwnerDestroysItsComponentsLastCreatedFirst) {
  std::vector<std::string> log;
  {
    // The inner scope destroys the form before the log is compared.
    TComponent form(nullptr);
    new Listener(&form, "a", log);
    new Listener(&form, "b", log);
    EXPECT_EQ(form.ComponentCount(), 2);
  }
  // b goes first, while a is still there to hear of it. When a goes, no sibling is left to log a
  // notice.
  EXPECT_EQ(log, (std::vector<std::string>{"b destroyed", "a heard b go", "a destroyed"}));
}

TEST(Component, SiblingsHearOfARemovalAndTheOwnerForgetsIt) {
  std::vector<std::string> log;
  TComponent form(nullptr);
  auto* a = new Listener(&form, "a", log);
  auto* b = new Listener(&form, "b", log);
  delete a;
  EXPECT_EQ(log, (std::vector<std::string>{"a destroyed", "b heard a go"}));
  // Had the form kept its pointer to a, it would delete a second time at the end of the test.
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(form.Components(0), b);
}

TEST(Component, FreeNotificationReachesAComponentOfAnotherOwner) {
  std::vector<std::string> log;
  TComponent formA(nullptr), formB(nullptr);
  auto* watcher = new Listener(&formA, "watcher", log);
  auto* port = new Listener(&formB, "port", log);
  // The two have different owners, so the watcher hears of the port only because of this request.
  // The second half shows that without it no notice comes.
  port->FreeNotification(watcher);
  delete port;
  EXPECT_EQ(log, (std::vector<std::string>{"port destroyed", "watcher heard port go"}));

  log.clear();
  auto* other = new Listener(&formB, "other", log);
  other->FreeNotification(watcher);
  other->RemoveFreeNotification(watcher);
  delete other;
  EXPECT_EQ(log, (std::vector<std::string>{"other destroyed"}));
}

TEST(Component, EventsAreRaisedOnlyWhenAssigned) {
  int calls = 0;
  TNotifyEvent none;
  EXPECT_FALSE(none.Assigned());
  // Raising an event without a handler does nothing, so callers need not test Assigned first.
  none(nullptr);
  TNotifyEvent counted([&](TObject*) { ++calls; });
  EXPECT_TRUE(counted.Assigned());
  counted(nullptr);
  EXPECT_EQ(calls, 1);
}

TEST(Component, AHandlerMayReplaceItsOwnEventWhileRunning) {
  TNotifyEvent event;
  std::string seen;
  event = TNotifyEvent([&](TObject*) {
    // The assignment replaces the handler that is running, and the next line still uses what that
    // handler captured. The event must therefore keep the old handler alive until it returns.
    event = TNotifyEvent([&](TObject*) { seen += "second "; });
    seen += "first ";
  });
  event(nullptr);
  event(nullptr);
  EXPECT_EQ(seen, "first second ");
}

}  // namespace
