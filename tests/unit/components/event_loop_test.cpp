// The platform's event loop (the poll loop here; the message loop of the
// Windows build keeps the same promise): once a task asks it to quit, it
// runs nothing more.

#include "event_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(EventLoop, RunsNothingAfterQuit) {
  struct Case {
    const char* name;
    bool postedBefore;  // a task posted before the one that quits
    bool postedByIt;    // a task posted by the one that quits, before it quits
    bool timerDue;      // a timer that falls due while the quitting task runs
  };
  for (const Case& c : {Case{"posted before", true, false, false}, Case{"posted by it", false, true, false},
                        Case{"timer due", false, false, true}}) {
    SCOPED_TRACE(c.name);
    auto loop = CreatePlatformEventLoop();
    std::vector<std::string> ran;
    loop->Post([&] {
      ran.push_back("quitting");
      if (c.postedByIt) loop->Post([&] { ran.push_back("later"); });
      if (c.timerDue) {
        loop->SetTimer(1ms, [&] { ran.push_back("tick"); });
        std::this_thread::sleep_for(5ms);
      }
      loop->Quit();
    });
    if (c.postedBefore) loop->Post([&] { ran.push_back("later"); });
    loop->Run();
    EXPECT_EQ(ran, std::vector<std::string>{"quitting"});
  }
}

TEST(EventLoop, RunsPostedTasksInOrderUntilQuit) {
  auto loop = CreatePlatformEventLoop();
  std::vector<int> ran;
  std::thread other([&] {
    for (int i = 1; i <= 3; ++i) loop->Post([&ran, i] { ran.push_back(i); });
    loop->Post([&] { loop->Quit(); });
  });
  loop->Run();
  other.join();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

}  // namespace
