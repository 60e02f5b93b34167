// The start and the clean-up of a collection run on a scripted port: what
// the connect step sets up, and the order in which the clean-up releases it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "collection_run.h"
#include "run_state.h"
#include "collection_fakes.h"
#include "errors.h"
#include "exchange.h"
#include "port_access.h"

using testsupport::ScriptedPort;

namespace {

class CollectionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = CollectorSettings{};
    ResetCollectionState();
  }
  void TearDown() override { CloseCollection(); }

  testsupport::VirtualClock clock;
  testsupport::FakeSerialPorts ports;
  testsupport::FakeRegistry registry;
  testsupport::RecordingOutput output;
  testsupport::FakeWindow window;
};

TEST_F(CollectionRun, StartOpensThePortAndLetsTheReceiverRead) {
  ScriptedPort& terminal = ports.Next();
  EXPECT_EQ(StartCollection(window.logic, window.logic, window), 1);
  EXPECT_TRUE(collection.receiverRunning);
  EXPECT_EQ(window.ItemText(kStatusLine), "Wait for connecting...");
  // The receiver clears what came in before the run, then waits for the
  // first message to go out.
  for (int i = 0; i < 500; ++i) {
    const auto log = terminal.Log();
    if (std::find(log.begin(), log.end(), "purge 0x8") != log.end()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto log = terminal.Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "purge 0x8"), log.end());
}

TEST_F(CollectionRun, CleanUpStopsTheReceiverFirstThenReleasesEventsOutputAndPort) {
  ScriptedPort& terminal = ports.Next();
  ASSERT_EQ(StartCollection(window.logic, window.logic, window), 1);
  CloseCollection();
  EXPECT_FALSE(collection.receiverRunning);
  const auto log = terminal.Log();
  ASSERT_GE(log.size(), 3u);
  // The receiver's last act, then the events, then the port itself.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"purge 0x3", "close events", "closed"}));
  EXPECT_EQ(output.Closes(), 1);
  EXPECT_EQ(port.device, nullptr);
  EXPECT_EQ(port.dcb, LineSettings{});
  CloseCollection();  // nothing left to release
  EXPECT_EQ(output.Closes(), 2);
}

TEST_F(CollectionRun, ReceiverNeverResumedIsDroppedWithoutRunning) {
  ScriptedPort& terminal = ports.Next();
  ASSERT_EQ(OpenPort(), 1);
  ASSERT_EQ(StartReceiver(), 1);
  CloseCollection();
  const auto log = terminal.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "purge 0x8"), 0) << "it never touched the port";
  EXPECT_EQ(log.back(), "closed");
}

// A device that goes away under the receiver (an adapter pulled out) is
// told to the window at once, not left to the reply time-outs.
TEST_F(CollectionRun, ReadThatFailsEndsTheRunWithItsCodeAtOnce) {
  ScriptedPort& terminal = ports.Next();
  ASSERT_EQ(StartCollection(window.logic, window.logic, window), 1);
  ASSERT_EQ(SendToTerminal("READ\r", 1000), 1);
  terminal.Unplug();
  for (int i = 0; i < 2500 && collection.receiverRunning; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  StopReceiver();
  std::vector<ReceiverNotice> notices;
  for (const ReceiverNotice& n : window.TakeNotices())
    if (n.kind != ReceiverNotice::ResponseTimer) notices.push_back(n);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, ReceiverNotice::RunFailed);
  EXPECT_EQ(notices[0].value, errors::kReadPort);
  EXPECT_EQ(notices[0].run, collection.run);
  const auto log = terminal.Log();
  EXPECT_EQ(log.back(), "purge 0x3") << "the receiver's last act, as after any end";
}

TEST_F(CollectionRun, FailedLinkIsReturnedAsItsCode) {
  testsupport::ListSerialPorts(registry, {"COM1"});
  EXPECT_EQ(StartCollection(window.logic, window.logic, window), errors::kOpenPort);
  EXPECT_FALSE(collection.receiverRunning);
}

}  // namespace
