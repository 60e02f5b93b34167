// TTimer on virtual time.

#include <gtest/gtest.h>

#include "timer.h"
#include "virtual_event_loop.h"

using namespace std::chrono_literals;

namespace {

struct TimerBench {
  TimerBench() {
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
  TimerBench bench;  // enabled, 1000 ms, as a new timer is
  bench.loop.AdvanceBy(3500ms);
  EXPECT_EQ(bench.ticks, (std::vector<long long>{1000, 2000, 3000}));
  bench.timer->SetEnabled(false);
  bench.loop.AdvanceBy(5s);
  EXPECT_EQ(bench.ticks.size(), 3u);
}

TEST(Timer, ChangingTheIntervalRestartsTheCount) {
  TimerBench bench;
  bench.loop.AdvanceBy(600ms);
  bench.timer->SetInterval(200);
  bench.loop.AdvanceBy(450ms);
  EXPECT_EQ(bench.ticks, (std::vector<long long>{800, 1000}));
}

TEST(Timer, EnablingAnEnabledTimerDoesNotRestartIt) {
  TimerBench bench;
  bench.timer->SetInterval(2500);
  bench.loop.AdvanceBy(2000ms);
  bench.timer->SetInterval(2500);
  bench.timer->SetEnabled(true);
  bench.loop.AdvanceBy(500ms);
  EXPECT_EQ(bench.ticks, (std::vector<long long>{2500}));
}

TEST(Timer, NeverTicksWithoutIntervalOrHandler) {
  TimerBench bench;
  bench.timer->SetInterval(0);
  bench.loop.AdvanceBy(10s);
  bench.timer->SetInterval(100);
  bench.timer->SetOnTimer({});
  bench.loop.AdvanceBy(10s);
  EXPECT_TRUE(bench.ticks.empty());
  EXPECT_FALSE(bench.loop.HasTimers());
}

TEST(Timer, AHandlerMayStopOrDestroyItsTimer) {
  TimerBench bench;
  bench.timer->SetOnTimer(TNotifyEvent([&](TObject*) {
    bench.ticks.push_back(bench.loop.Elapsed().count());
    delete bench.timer;
  }));
  bench.loop.AdvanceBy(5s);
  EXPECT_EQ(bench.ticks, (std::vector<long long>{1000}));
  EXPECT_FALSE(bench.loop.HasTimers());
}

}  // namespace
