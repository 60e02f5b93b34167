// The start and the clean-up of a collection run on a scripted port: what
// the connect step sets up, and the order in which the clean-up releases it;
// and the receiver's pace on a line that runs on virtual time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "collection_run.h"
#include "run_state.h"
#include "collection_fakes.h"
#include "errors.h"
#include "exchange.h"
#include "port_access.h"
#include "terminal.h"

using testsupport::B;
using testsupport::Bytes;
using testsupport::ScriptedPort;

namespace {

class CollectionRunTest : public ::testing::Test {
 protected:
  void TearDown() override { run.reset(); }

  // A fresh run under `settings`, its notices to the window.
  ::CollectionRun& NewRun() {
    run.reset();
    run = std::make_unique<::CollectionRun>(settings, &window, 1);
    return *run;
  }

  testsupport::VirtualClock clock;
  testsupport::FakeSerialPorts ports;
  testsupport::FakeRegistry registry;
  testsupport::RecordingOutput output;
  testsupport::FakeWindow window;
  CollectorSettings settings;
  std::unique_ptr<::CollectionRun> run;
  std::uint32_t wait = 0;
};

TEST_F(CollectionRunTest, StartOpensThePortAndLetsTheReceiverRead) {
  ScriptedPort& terminal = ports.Next();
  ::CollectionRun& started = NewRun();
  EXPECT_EQ(StartCollection(started, window.logic, window.logic, window.context, wait), 1);
  EXPECT_TRUE(started.state.receiverRunning);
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

TEST_F(CollectionRunTest, CleanUpStopsTheReceiverFirstThenReleasesEventsOutputAndPort) {
  ScriptedPort& terminal = ports.Next();
  ASSERT_EQ(StartCollection(NewRun(), window.logic, window.logic, window.context, wait), 1);
  run.reset();
  const auto log = terminal.Log();
  ASSERT_GE(log.size(), 3u);
  // The receiver's last act, then the events, then the port itself.
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()),
            (std::vector<std::string>{"purge 0x3", "close events", "closed"}));
  EXPECT_EQ(output.Closes(), 1);
}

TEST_F(CollectionRunTest, ReceiverNeverResumedIsDroppedWithoutRunning) {
  ScriptedPort& terminal = ports.Next();
  ::CollectionRun& held = NewRun();
  ASSERT_EQ(OpenPort(held.port, held.settings), 1);
  ASSERT_EQ(StartReceiver(held), 1);
  run.reset();
  const auto log = terminal.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "purge 0x8"), 0) << "it never touched the port";
  EXPECT_EQ(log.back(), "closed");
}

// A device that goes away under the receiver (an adapter pulled out) is
// told to the window at once, not left to the reply time-outs.
TEST_F(CollectionRunTest, ReadThatFailsEndsTheRunWithItsCodeAtOnce) {
  ScriptedPort& terminal = ports.Next();
  ::CollectionRun& started = NewRun();
  ASSERT_EQ(StartCollection(started, window.logic, window.logic, window.context, wait), 1);
  ASSERT_EQ(SendToTerminal(started, "READ\r", 1000), 1);
  terminal.Unplug();
  for (int i = 0; i < 2500 && started.state.receiverRunning; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  StopReceiver(started);
  std::vector<ReceiverNotice> notices;
  for (const ReceiverNotice& n : window.TakeNotices())
    if (n.kind != ReceiverNotice::ResponseTimer) notices.push_back(n);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, ReceiverNotice::RunFailed);
  EXPECT_EQ(notices[0].value, errors::kReadPort);
  EXPECT_EQ(notices[0].run, started.number);
  const auto log = terminal.Log();
  EXPECT_EQ(log.back(), "purge 0x3") << "the receiver's last act, as after any end";
}

Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A line on virtual time, read on the clock's own thread: a read returns
// the moment bytes are there, or after its deadline with nothing, as the
// documented Windows time-outs MAXDWORD, MAXDWORD, C make it. The terminal
// behind it sends its next line `answerMs` after each READ or ACK it gets.
class TimedLine : public SerialDevice {
 public:
  struct Event {
    std::uint32_t at;
    std::string what;  // "read 30" (the deadline asked), "write ACK\r", "in <line>"
  };

  TimedLine(testsupport::VirtualClock& clock, std::vector<Bytes> lines, std::uint32_t answerMs)
      : clock_(clock), lines_(std::move(lines)), answerMs_(answerMs) {}

  bool ReadSettings(LineSettings&) override { return true; }
  bool WriteSettings(const LineSettings&) override { return true; }
  bool SetTimeouts(const PortTimeouts&) override { return true; }
  bool SetBufferSizes(std::uint32_t, std::uint32_t) override { return true; }
  bool Purge(unsigned) override { return true; }
  bool IsCharacterDevice() override { return true; }
  bool CreateEvents() override { return true; }
  void CloseEvents() override {}
  void CancelTransfers() override {}
  bool WaitWriteCompleted(std::uint32_t) override { return !events.empty(); }

  Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t) override {
    events.push_back({clock_.Now(), "write " + std::string(bytes, bytes + count)});
    if (next_ < lines_.size()) due_ = clock_.Now() + answerMs_;
    return {Transfer::Done, count};
  }

  Transfer Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t deadlineMs) override {
    events.push_back({clock_.Now(), "read " + std::to_string(deadlineMs)});
    if (due_ && *due_ - clock_.Now() <= deadlineMs) {
      clock_.Advance(*due_ - clock_.Now());
      due_.reset();
      const Bytes& line = lines_[next_++];
      events.push_back({clock_.Now(), "in " + testsupport::Show(line)});
      std::copy(line.begin(), line.begin() + std::min<std::size_t>(line.size(), size), buffer);
      return {Transfer::Done, static_cast<std::uint32_t>(line.size())};
    }
    clock_.Advance(deadlineMs);
    return {Transfer::Done, 0};
  }

  std::vector<Event> events;

 private:
  testsupport::VirtualClock& clock_;
  std::vector<Bytes> lines_;
  std::uint32_t answerMs_;
  std::size_t next_ = 0;
  std::optional<std::uint32_t> due_;
};

// The receiver reacts to bytes: each answer goes out at the moment the CR
// of its line came in, within the read that brought it, not after a pause;
// and a silent line still costs the receiver's cycle per read.
TEST_F(CollectionRunTest, ReceiverAnswersALineWithinTheReadThatBroughtItsCr) {
  const struct {
    InterfaceType type;
    std::uint32_t cycle;   // what each read waits at most
    std::uint32_t silent;  // a read in silence, and what follows it
  } table[] = {
      {InterfaceType::SerialOrIrda, 30, 30},
      {InterfaceType::ModemCom, 250, 260},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.type));
    settings.interfaceType = row.type;
    ::CollectionRun& timed = NewRun();
    const std::uint32_t answerMs = 1000;  // long enough to see the silent cycles
    auto owned = std::make_unique<TimedLine>(
        clock,
        std::vector<Bytes>{Join(B("ACK\r"), dtsim::EncodeRecord(0, B("one"))), dtsim::EncodeRecord(1, B("two")),
                           B("OVER\r")},
        answerMs);
    TimedLine& line = *owned;
    timed.port.device = std::move(owned);
    timed.state.receiverRunning = true;
    ASSERT_EQ(SendToTerminal(timed, "READ\r", 1000), 1);
    const std::size_t before = output.Records().size();
    ReceiverLoop(timed);
    EXPECT_EQ(output.Records().size() - before, 2u);

    // Each line in, then at the same moment the answer out (none to OVER).
    std::vector<std::string> answers;
    std::uint32_t lineAt = 0;
    std::vector<std::uint32_t> silentReads;
    for (std::size_t i = 0; i < line.events.size(); ++i) {
      const TimedLine::Event& e = line.events[i];
      if (e.what.rfind("in ", 0) == 0) lineAt = e.at;
      if (e.what.rfind("write ", 0) == 0 && e.what != "write READ\r") {
        answers.push_back(e.what);
        EXPECT_EQ(e.at, lineAt) << e.what << ": answered " << e.at - lineAt << " ms after its line";
      }
      if (e.what.rfind("read ", 0) == 0) {
        EXPECT_EQ(e.what, "read " + std::to_string(row.cycle));
        const bool silent = i + 1 < line.events.size() && line.events[i + 1].what.rfind("read ", 0) == 0;
        if (silent) silentReads.push_back(line.events[i + 1].at - e.at);
      }
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"write ACK\r", "write ACK\r"}));
    ASSERT_FALSE(silentReads.empty());
    for (std::uint32_t ms : silentReads) EXPECT_EQ(ms, row.silent);
    EXPECT_EQ(line.events.back().at - line.events.front().at, 3 * answerMs) << "READ to OVER: the terminal's own pace";
    run.reset();
  }
}

TEST_F(CollectionRunTest, FailedLinkIsReturnedAsItsCode) {
  testsupport::ListSerialPorts(registry, {"COM1"});
  ::CollectionRun& failed = NewRun();
  EXPECT_EQ(StartCollection(failed, window.logic, window.logic, window.context, wait), errors::kOpenPort);
  EXPECT_FALSE(failed.state.receiverRunning);
}

}  // namespace
