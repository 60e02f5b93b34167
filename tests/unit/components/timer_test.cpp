// TTimer on virtual time.

#include <gtest/gtest.h>

#include "timer.h"
#include "virtual_event_loop.h"

using namespace std::chrono_literals;

namespace {

// Runs a timer against a loop whose time moves only when a test advances it, and records the
// elapsed milliseconds of each tick. The timer is created in the constructor body, after the loop
// and its owner exist. The handler captures the rig's address, so a rig must stay where it was
// built.
struct TimerRig {
  TimerRig() {
    timer = new TTimer(&root);
    timer->SetOnTimer(TNotifyEvent([this](TObject* sender) {
      EXPECT_EQ(sender, timer);
      ticks.push_back(loop.Elapsed().count());
    }));
  }
  TVirtualEventLoop loop;
  TComponent root{nullptr};
  TTimer* timer;
  std::vector<long long> ticks;
};

TEST(Timer, TicksEveryIntervalWhileEnabled) {
  TimerRig rig;  // enabled, 1000 ms, as a new timer is
  rig.loop.AdvanceBy(3500ms);
  EXPECT_EQ(rig.ticks, (std::vector<long long>{1000, 2000, 3000}));
  rig.timer->SetEnabled(false);
  rig.loop.AdvanceBy(5s);
  EXPECT_EQ(rig.ticks.size(), 3u);
}

TEST(Timer, ChangingTheIntervalRestartsTheCount) {
  TimerRig rig;
  rig.loop.AdvanceBy(600ms);
  rig.timer->SetInterval(200);
  // The count restarts at 600, so ticks fall at 800 and 1000; the next, at 1200, lies past the end
  // at 1050.
  rig.loop.AdvanceBy(450ms);
  EXPECT_EQ(rig.ticks, (std::vector<long long>{800, 1000}));
}

TEST(Timer, EnablingAnEnabledTimerDoesNotRestartIt) {
  TimerRig rig;
  rig.timer->SetInterval(2500);
  rig.loop.AdvanceBy(2000ms);
  // Setting the same interval is no change either: a restart here would move the tick from 2500 to
  // 4500.
  rig.timer->SetInterval(2500);
  rig.timer->SetEnabled(true);
  rig.loop.AdvanceBy(500ms);
  EXPECT_EQ(rig.ticks, (std::vector<long long>{2500}));
}

TEST(Timer, NeverTicksWithoutIntervalOrHandler) {
  TimerRig rig;
  rig.timer->SetInterval(0);
  rig.loop.AdvanceBy(10s);
  rig.timer->SetInterval(100);
  rig.timer->SetOnTimer({});
  rig.loop.AdvanceBy(10s);
  EXPECT_TRUE(rig.ticks.empty());
  EXPECT_FALSE(rig.loop.HasTimers());
}

TEST(Timer, AHandlerMayStopOrDestroyItsTimer) {
  TimerRig rig;
  rig.timer->SetOnTimer(TNotifyEvent([&](TObject*) {
    rig.ticks.push_back(rig.loop.Elapsed().count());
    // The timer dies inside its own callback, so rig.timer must not be used afterwards.
    delete rig.timer;
  }));
  rig.loop.AdvanceBy(5s);
  EXPECT_EQ(rig.ticks, (std::vector<long long>{1000}));
  EXPECT_FALSE(rig.loop.HasTimers());
}

}  // namespace
