// The receive window headless, on virtual time: what it shows through a
// run, its timers, how it ends, how it retries an absent port, and how it
// goes on after a run when kept online. The receiver thread runs, but reads
// nothing: the test hands the terminal's bytes to the exchange the way the
// receiver does.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "collection_run.h"
#include "run_state.h"
#include "collection_fakes.h"
#include "errors.h"
#include "exchange.h"
#include "port_access.h"
#include "receive_window.h"
#include "run_ending.h"
#include "settings.h"
#include "tallyport_fakes.h"
#include "terminal.h"

using testsupport::B;
using testsupport::Bytes;
using testsupport::ScriptedPort;

namespace {

Bytes Record(std::uint8_t sequence, const std::string& data) { return dtsim::EncodeRecord(sequence, B(data)); }

class ReceiveWindow : public ::testing::Test, protected testsupport::ReceiveWindowFakes {
 protected:
  void SetUp() override {
    settings = CollectorSettings{};
    settings.viewData = 0;
    settings.directory = "C:\\";
    settings.fileName = "out.txt";
    window.context.lastRunEnding = RunEnding{};
  }
};

TEST_F(ReceiveWindow, ShowsARunFromTheRequestToTheLastRecord) {
  settings.viewData = 1;
  ScriptedPort& terminal = ports.Next();
  testsupport::StartWindow(window);
  EXPECT_EQ(window.ItemText(kStatusLine), "Wait for connecting...");
  EXPECT_EQ(window.ItemText(kLeftArrows), "<");
  EXPECT_FALSE(window.Visible(kRecordCounter));
  EXPECT_FALSE(window.Visible(kWarningIcon));
  EXPECT_EQ(terminal.Writes(), std::vector<std::string>{"READ\\r"});
  EXPECT_EQ(window.Timer(kAnimationTimer), 10);

  Terminal("ACK\r");
  RunFor(0);
  EXPECT_EQ(window.ItemText(kStatusLine), "Receiving Data");
  EXPECT_TRUE(window.Visible(kRecordCounter));
  EXPECT_FALSE(window.Visible(kLeftArrows));
  EXPECT_FALSE(window.Visible(kMiddleMark));
  EXPECT_EQ(window.Timer(kResponseTimer), 1000);

  Terminal(Record(0, "one"));
  Terminal(Record(1, "two"));
  RunFor(0);
  EXPECT_EQ(window.ItemText(kRecordCounter), "Received: 2");

  Terminal("OVER\r");
  RunFor(0);
  EXPECT_EQ(window.ItemText(kStatusLine), "Completed!!");
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(output.Records(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(output.Closes(), 1);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Done : 2 records received.\nView the received data ?"})
      << "the end of a completed run offers the file";
  EXPECT_EQ(terminal.Log().back(), "closed");
  EXPECT_EQ(window.context.lastRunEnding, RunEnding{RunEnding::Completed});
}

TEST_F(ReceiveWindow, ArrowsGrowToFiveOnEachSideThenStartAgain) {
  ports.Next();
  testsupport::StartWindow(window);
  std::vector<std::string> left, right;
  for (int tick = 0; tick < 7; ++tick) {
    std::int64_t ms = window.Timer(kAnimationTimer);
    ASSERT_GT(ms, 0);
    RunFor(static_cast<std::uint32_t>(ms));
    left.push_back(window.ItemText(kLeftArrows));
    right.push_back(window.ItemText(kRightArrows));
  }
  EXPECT_EQ(left, (std::vector<std::string>{"<<", "<<<", "<<<<", "<<<<<", "", "<", "<<"}));
  EXPECT_EQ(right, (std::vector<std::string>{">>", ">>>", ">>>>", ">>>>>", "", ">", ">>"}));
}

TEST_F(ReceiveWindow, SilentTerminalTimesOutAfterSevenReads) {
  ScriptedPort& terminal = ports.Next();
  testsupport::StartWindow(window);
  // A READ every second, to the millisecond; the time-out a second after the seventh.
  RunFor(5999);
  EXPECT_EQ(terminal.Writes().size(), 6u);
  RunFor(1);
  EXPECT_EQ(terminal.Writes(), std::vector<std::string>(7, "READ\\r"));
  RunFor(999);
  EXPECT_EQ(window.ended, 0);
  RunFor(1);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Time out!!");
  EXPECT_EQ(boxes.shown[0].caption, "Error Message");
  EXPECT_EQ(window.context.lastRunEnding, (RunEnding{RunEnding::Failed, errors::kTimeOut}));
}

TEST_F(ReceiveWindow, KeptOnlineStartsANewRunAfterATimeOut) {
  settings.keepOnline = 1;
  ScriptedPort& first = ports.Next();
  testsupport::StartWindow(window);
  Terminal("ACK\r");
  Terminal(Record(0, "kept"));
  Bytes bad = Record(1, "bad");
  bad[0] = 7;
  for (int i = 0; i < 7; ++i) Terminal(bad);
  ScriptedPort& second = ports.Next();
  RunFor(0);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Time out!!"});
  EXPECT_EQ(window.ended, 0) << "the window stays";
  EXPECT_EQ(first.Writes().back(), "NAK\\r");
  EXPECT_EQ(second.Writes(), std::vector<std::string>{"READ\\r"}) << "a new run asks again at once";
  EXPECT_EQ(window.Timer(kAnimationTimer), 1000);
  EXPECT_EQ(output.Records(), std::vector<std::string>{"kept"});
  ASSERT_NE(window.logic.CurrentRun(), nullptr);
  EXPECT_EQ(window.logic.CurrentRun()->state.recordCount, 0) << "the new run counts afresh";
  EXPECT_EQ(window.context.lastRunEnding, (RunEnding{RunEnding::Failed, errors::kTimeOut}));
  window.logic.Command(kAbortButton);
  EXPECT_EQ(window.context.lastRunEnding, RunEnding{RunEnding::Aborted}) << "the last run is the one that counts";
}

TEST_F(ReceiveWindow, KeptOnlineCompletedRunIsFollowedByTheNextOneASecondLater) {
  settings.keepOnline = 1;
  settings.saveMode = SaveMode::KeyboardEmulation;
  ports.Next();
  testsupport::StartWindow(window);
  EXPECT_EQ(window.Actions().back(), "minimize") << "keys must reach the user's window";
  Terminal("ACK\rOVER\r");
  ScriptedPort& next = ports.Next();
  const std::uint32_t before = clock.Now();
  RunFor(0);
  EXPECT_GE(clock.Now() - before, 1000u) << "a second between the runs";
  EXPECT_EQ(window.ended, 0);
  const auto actions = window.Actions();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "activate below"), 1);
  EXPECT_EQ(next.Writes(), std::vector<std::string>{"READ\\r"});
  EXPECT_EQ(window.Timer(kAnimationTimer), 10);
  EXPECT_TRUE(boxes.shown.empty()) << "nothing to offer while kept online";
}

// Waiting for the port, each retry shows the same warning: the status line
// is written once, not repainted at every try; the arrows go on.
TEST_F(ReceiveWindow, AbsentPortWarningIsWrittenOnceWhileThePortStaysAway) {
  settings.keepOnline = 1;
  settings.pollingTime = 1;
  testsupport::StartWindow(window);
  RunFor(4000);
  ASSERT_GE(ports.opened.size(), 4u) << "tried again each poll period";
  EXPECT_EQ(window.ItemText(kStatusLine), "COM port is not available!");
  EXPECT_EQ(window.TextWrites(kStatusLine), 1);
  EXPECT_GE(window.TextWrites(kLeftArrows), 4) << "the arrows move";
}

TEST_F(ReceiveWindow, AbsentPortIsRetriedEveryPollPeriodUntilItAppears) {
  settings.keepOnline = 1;
  settings.pollingTime = 3;
  testsupport::StartWindow(window);
  EXPECT_TRUE(window.Visible(kWarningIcon));
  EXPECT_EQ(window.ItemText(kStatusLine), "COM port is not available!");
  EXPECT_EQ(window.Timer(kAnimationTimer), 750);
  EXPECT_EQ(window.Timer(kRetryTimer), 3000);
  RunFor(3000);
  EXPECT_EQ(ports.opened.size(), 2u) << "tried again";
  EXPECT_TRUE(boxes.shown.empty()) << "an absent port is not reported";

  ScriptedPort& plugged = ports.Next();
  RunFor(3000);
  EXPECT_FALSE(window.Visible(kWarningIcon));
  EXPECT_EQ(window.Timer(kRetryTimer), -1);
  EXPECT_EQ(plugged.Writes(), std::vector<std::string>{"READ\\r"});
  EXPECT_EQ(window.ItemText(kStatusLine), "Wait for connecting...");
}

TEST_F(ReceiveWindow, PortThatRefusesToOpenIsReportedAndEndsTheWindow) {
  testsupport::ListSerialPorts(registry, {"COM1"});
  testsupport::StartWindow(window);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to open the COM port!!"});
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(window.Timer(kRetryTimer), -1);
  EXPECT_EQ(window.context.lastRunEnding, (RunEnding{RunEnding::Failed, errors::kOpenPort}));
}

TEST_F(ReceiveWindow, RequestThatCannotBeWrittenEndsTheRun) {
  ports.Next().writesFail = true;
  testsupport::StartWindow(window);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to write the COM port!"});
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(window.logic.CurrentRun(), nullptr) << "the run is closed";
  EXPECT_EQ(window.context.lastRunEnding, (RunEnding{RunEnding::Failed, errors::kWritePort}));
}

TEST_F(ReceiveWindow, AbortEndsTheWindowAndKeepsWhatWasStored) {
  ScriptedPort& terminal = ports.Next();
  testsupport::StartWindow(window);
  Terminal("ACK\r");
  Terminal(Record(0, "kept"));
  RunFor(0);
  window.logic.Command(kAbortButton);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(window.logic.CurrentRun(), nullptr) << "the run has ended, its receiver stopped";
  EXPECT_EQ(terminal.Log().back(), "closed");
  EXPECT_EQ(output.Records(), std::vector<std::string>{"kept"});
  EXPECT_EQ(output.Closes(), 1);
  EXPECT_TRUE(boxes.shown.empty()) << "no end-of-run offer after an abort";
  for (int id : {kAnimationTimer, kResponseTimer, kRetryTimer}) EXPECT_EQ(window.Timer(id), -1) << id;
  EXPECT_EQ(window.context.lastRunEnding, RunEnding{RunEnding::Aborted});
}

// The terminal forgot a record before we had it: the run takes the rest,
// then names the missing one and does not end as completed.
TEST_F(ReceiveWindow, RunThatMissedARecordNamesItAndDoesNotEndAsCompleted) {
  ports.Next();
  testsupport::StartWindow(window);
  Terminal("ACK\r");
  Terminal(Record(0, "one"));
  Terminal(Record(2, "three"));  // refused once
  Terminal(Record(2, "three"));  // it comes again: the terminal holds it
  Terminal("OVER\r");
  RunFor(0);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(output.Records(), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Record 2 was lost: the terminal no longer had it!!"});
  EXPECT_EQ(window.context.lastRunEnding, (RunEnding{RunEnding::Failed, errors::kRecordSkipped}));
}

TEST_F(ReceiveWindow, NoticesOfAnEndedRunAreDropped) {
  settings.keepOnline = 1;
  ports.Next();
  testsupport::StartWindow(window);
  const std::uint32_t firstRun = window.logic.CurrentRun()->number;
  Bytes bad = Record(0, "x");
  bad[0] = 3;
  Terminal("ACK\r");
  for (int i = 0; i < 7; ++i) Terminal(bad);
  ports.Next();
  RunFor(0);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // The receiver of the first run had posted more before it was stopped.
  window.Post({ReceiverNotice::RunFailed, errors::kWritePort, firstRun});
  window.Post({ReceiverNotice::Counter, 9, firstRun});
  RunFor(0);
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(window.ended, 0);
  EXPECT_NE(window.ItemText(kRecordCounter), "Received: 9");
}

// The window's thread at work in real time until `done` holds (at most 5 s):
// a receiver thread posts what it finds on a port that went away.
template <class Done>
void RunUntil(testsupport::ReceiveWindowFakes& fakes, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (fakes.RunFor(0); !done() && std::chrono::steady_clock::now() < deadline; fakes.RunFor(0))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(ReceiveWindowLostPort, EndsTheRunAtOnceAndKeptOnlineWaitsForThePort) {
  enum Loss { ReadFails, WriteFails };
  const struct {
    const char* name;
    Loss loss;
    int keepOnline;
    int showErrors;
    std::vector<std::string> boxes;
    const char* logged;  // the error log's text, or none
  } table[] = {
      {"a read fails", ReadFails, 0, 1, {"Failed to read the COM port!"}, nullptr},
      {"a read fails, messages off", ReadFails, 0, 0, {}, "Failed to read the COM port!"},
      {"a write fails", WriteFails, 0, 1, {"Failed to write the COM port!"}, nullptr},
      {"a read fails, kept online", ReadFails, 1, 1, {"Failed to read the COM port!"}, nullptr},
      {"a write fails, kept online, messages off", WriteFails, 1, 0, {}, "Failed to write the COM port!"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    testsupport::ReceiveWindowFakes fakes;
    CollectorSettings& settings = fakes.settings;
    settings.viewData = 0;
    settings.directory = "C:\\Data";
    settings.fileName = "out.txt";
    settings.keepOnline = row.keepOnline;
    settings.pollingTime = 1;
    settings.showErrors = row.showErrors;
    fakes.drives.MakeDirectory(settings.directory);
    ScriptedPort& terminal = fakes.ports.Next();
    testsupport::StartWindow(fakes.window);
    fakes.Terminal("ACK\r");
    fakes.Terminal(Record(0, "kept"));
    fakes.RunFor(0);
    ASSERT_EQ(fakes.window.ItemText(kRecordCounter), "Received: 1");

    if (row.loss == ReadFails) {
      terminal.Unplug();  // the receiver's next read fails
    } else {
      terminal.writesFail = true;
      fakes.Terminal(Record(1, "not acknowledged"));  // its ACK cannot go out
    }
    RunUntil(fakes, [&] { return fakes.window.ended || fakes.window.Timer(kRetryTimer) > 0; });
    EXPECT_EQ(fakes.boxes.Texts(), row.boxes);
    const auto files = fakes.drives.List(settings.directory);
    if (row.logged) {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(fakes.drives.ReadFile(settings.directory + "\\" + files[0]), row.logged);
    } else {
      EXPECT_TRUE(files.empty());
    }
    EXPECT_EQ(fakes.window.logic.CurrentRun(), nullptr) << "the run is closed";
    EXPECT_EQ(fakes.output.Closes(), 1);
    if (!row.keepOnline) {
      EXPECT_EQ(fakes.window.ended, kReceiveWindowResult);
      continue;
    }
    // Kept online: the window waits for its port as for one absent at start.
    EXPECT_EQ(fakes.window.ended, 0);
    EXPECT_TRUE(fakes.window.Visible(kWarningIcon));
    EXPECT_EQ(fakes.window.ItemText(kStatusLine), "COM port is not available!");
    EXPECT_FALSE(fakes.window.Visible(kRecordCounter));
    EXPECT_TRUE(fakes.window.Visible(kLeftArrows));
    EXPECT_EQ(fakes.window.Timer(kRetryTimer), 1000);
    EXPECT_EQ(fakes.window.Timer(kAnimationTimer), 250);
    EXPECT_EQ(fakes.window.Timer(kResponseTimer), -1);
  }
}

// A port plugged back in may be listed before it can be opened: a window
// kept online waits through that too, and collects once the port opens.
TEST_F(ReceiveWindow, KeptOnlineWindowWaitsForALostPortUntilItOpensAgain) {
  settings.keepOnline = 1;
  settings.pollingTime = 1;
  testsupport::ListSerialPorts(registry, {"COM1"});
  ScriptedPort& first = ports.Next();
  testsupport::StartWindow(window);
  Terminal("ACK\r");
  first.Unplug();
  RunUntil(*this, [&] { return window.Timer(kRetryTimer) > 0; });
  ASSERT_EQ(window.ItemText(kStatusLine), "COM port is not available!");

  RunFor(1000);  // listed, but not yet openable
  EXPECT_EQ(ports.opened.size(), 2u);
  EXPECT_EQ(window.ended, 0);
  EXPECT_EQ(window.ItemText(kStatusLine), "COM port is not available!");
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to read the COM port!"}) << "-201 is not reported";

  ScriptedPort& back = ports.Next();
  RunFor(1000);
  EXPECT_FALSE(window.Visible(kWarningIcon));
  EXPECT_EQ(back.Writes(), std::vector<std::string>{"READ\\r"});
  Terminal("ACK\r");
  Terminal(Record(0, "after"));
  Terminal("OVER\r");
  RunFor(0);
  EXPECT_EQ(output.Records(), std::vector<std::string>{"after"});
  EXPECT_EQ(window.ended, 0);
}

TEST_F(ReceiveWindow, PortThatRefusesToOpenAtTheFirstStartEndsTheWindowEvenKeptOnline) {
  settings.keepOnline = 1;
  testsupport::ListSerialPorts(registry, {"COM1"});
  testsupport::StartWindow(window);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to open the COM port!!"});
  EXPECT_EQ(window.ended, kReceiveWindowResult);
}

TEST_F(ReceiveWindow, IrNoticeIsShownWhileTheCradleIsSetUp) {
  settings.interfaceType = InterfaceType::CradleIr;
  ScriptedPort& cradle = ports.Next();
  cradle.responder = [](const Bytes& written, const LineSettings& line) {
    return written == Bytes{0x0F} && line.baudRate == 9600 ? Bytes{0x0F} : Bytes{};
  };
  testsupport::StartWindow(window);
  EXPECT_EQ(window.Actions(), (std::vector<std::string>{"repaint", "ir dialog shown", "ir dialog gone"}));
  EXPECT_EQ(cradle.Writes().back(), "READ\\r");
}

// The waits of a run are timer steps: while one runs, the window answers
// Abort and the close box, and nothing of the run goes on after them.
struct WaitFakes : testsupport::ReceiveWindowFakes {
  WaitFakes() {
    settings = CollectorSettings{};
    settings.viewData = 0;
    settings.directory = "C:\\Data";
    settings.fileName = "out.txt";
    window.context.programDirectory = "C:\\Tallyport";
    drives.MakeDirectory(settings.directory);
    drives.MakeDirectory(window.context.programDirectory);
    window.waitsInPlace = false;
  }
  // The lines of this month's journal, its header included.
  std::size_t JournalLines() {
    const std::string path = "C:\\Tallyport\\Tallyport-journal-2026-12.csv";
    if (!drives.Exists(path)) return 0;
    const std::string text = drives.ReadFile(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // A Hayes modem that has taken a call, the terminal asked for its records.
  ScriptedPort& ConnectedModem() {
    settings.interfaceType = InterfaceType::ModemCom;
    ScriptedPort& modem = ports.Next();
    modem.responder = [n = 0](const Bytes&, const LineSettings&) mutable { return n++ < 2 ? B("\r\nOK\r\n") : Bytes{}; };
    testsupport::StartWindow(window);
    modem.Incoming("\r\nCONNECT 9600\r\n");
    RunFor(10);
    return modem;
  }
  // The terminal hands over one record and says it has no more.
  void CompleteARun() {
    Terminal("ACK\r");
    Terminal(Record(0, "one"));
    Terminal("OVER\r");
    RunFor(0);
  }

  testsupport::FakeClock localTime{{2026, 12, 18, 10, 2, 3}};
};

TEST(WaitOfARun, AbortOrTheCloseBoxEndsTheRunAndNothingOfItFollows) {
  const struct {
    const char* wait;
    // From the window's start until the wait runs; the port of the run.
    std::function<ScriptedPort&(WaitFakes&)> reach;
    std::uint32_t ms;  // the step timer's
    int command;       // Abort, or the close box (IDCANCEL)
    RunEnding ending;
    std::size_t journalLines;  // header and runs, in the end
  } table[] = {
      {"the receiver starts",
       [](WaitFakes& f) -> ScriptedPort& {
         ScriptedPort& port = f.ports.Next();
         f.window.logic.Start();
         return port;
       },
       300, kAbortButton, {RunEnding::Aborted}, 0},
      {"the IR cradle is looked for",
       [](WaitFakes& f) -> ScriptedPort& {
         f.settings.interfaceType = InterfaceType::CradleIr;
         ScriptedPort& port = f.ports.Next();
         port.responder = [](const Bytes& written, const LineSettings& line) {
           return written == Bytes{0x0F} && line.baudRate == 19200 ? Bytes{0x0F} : Bytes{};
         };
         f.window.logic.Start();
         f.RunFor(1000);  // a few rates tried
         return port;
       },
       100, 2, {RunEnding::Aborted}, 0},
      {"the modem's hang-up command is given its second",
       [](WaitFakes& f) -> ScriptedPort& {
         f.settings.interfaceType = InterfaceType::ModemCom;
         ScriptedPort& modem = f.ports.Next();
         modem.responder = [](const Bytes&, const LineSettings&) { return B("\r\nOK\r\n"); };
         f.window.logic.Start();
         EXPECT_EQ(modem.Writes(), std::vector<std::string>{"ATH0\\r"}) << "the answer mode's command is not yet sent";
         return modem;
       },
       1000, kAbortButton, {RunEnding::Aborted}, 0},
      {"the modem's call is given its second",
       [](WaitFakes& f) -> ScriptedPort& { return f.ConnectedModem(); },
       1000, kAbortButton, {RunEnding::Aborted}, 0},
      {"the modem hangs up after a completed run kept online",
       [](WaitFakes& f) -> ScriptedPort& {
         f.settings.keepOnline = 1;
         ScriptedPort& modem = f.ConnectedModem();
         testsupport::FinishWaits(f.window);
         f.CompleteARun();
         return modem;
       },
       500, 2, {RunEnding::Completed}, 2},
      {"a completed run kept online is followed by the next",
       [](WaitFakes& f) -> ScriptedPort& {
         f.settings.keepOnline = 1;
         ScriptedPort& port = f.ports.Next();
         testsupport::StartWindow(f.window);
         f.CompleteARun();
         return port;
       },
       1000, kAbortButton, {RunEnding::Completed}, 2},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.wait);
    WaitFakes f;
    ScriptedPort& line = row.reach(f);
    ASSERT_EQ(f.window.Timer(kStepTimer), row.ms);
    ASSERT_EQ(f.window.ended, 0);
    const std::size_t opened = f.ports.opened.size();
    const std::size_t written = line.Writes().size();

    f.window.logic.Command(row.command);
    f.RunFor(10000);
    EXPECT_EQ(f.window.ended, kReceiveWindowResult);
    EXPECT_EQ(f.window.Timer(kStepTimer), -1);
    EXPECT_EQ(line.Writes().size(), written) << "nothing more went out, no READ";
    EXPECT_EQ(line.Log().back(), "closed");
    EXPECT_EQ(f.ports.opened.size(), opened) << "no next run";
    EXPECT_EQ(f.window.logic.CurrentRun(), nullptr) << "the run is closed, its receiver stopped";
    EXPECT_EQ(f.window.context.lastRunEnding, row.ending);
    EXPECT_EQ(f.JournalLines(), row.journalLines);
    const auto actions = f.window.Actions();
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "ir dialog shown"),
              std::count(actions.begin(), actions.end(), "ir dialog gone"));
  }
}

// A run that types its records with the program's own output into a
// keyboard that records the keys: the window, the exchange and the output
// together. The terminal's first record is typed whole; what happens to the
// second is the test's.
class TypedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = CollectorSettings{};
    settings.saveMode = SaveMode::KeyboardEmulation;
    settings.addLineFeed = 0;
    settings.charDelay = 0;
    terminal = &ports.Next();
    testsupport::StartWindow(window);
    testsupport::ReceiverReads(Run(), B("ACK\r"));
    testsupport::ReceiverReads(Run(), Record(0, "one"));
    keys.steps.clear();
  }

  CollectionRun& Run() { return *window.logic.CurrentRun(); }

  std::size_t KeyEvents() {
    std::size_t n = 0;
    for (const testsupport::KeyStep& step : keys.steps) n += step.isPause ? 0 : 1;
    return n;
  }

  testsupport::DriveFolder drives;
  testsupport::VirtualClock clock;
  testsupport::FakeClock localTime{{2011, 11, 3, 14, 7, 5}};
  testsupport::FakeSerialPorts ports;
  testsupport::FakeRegistry registry;
  testsupport::FakeMessageBoxes boxes;
  testsupport::FakeKeyboard keys;
  testsupport::FakeWindow window;
  CollectorSettings& settings = window.context.settings;
  ScriptedPort* terminal = nullptr;
};

// A record is typed whole or not acknowledged: the terminal keeps it and
// sends it whole next time. A run stopped while it is typed ends as an abort
// and names the record if some of it reached the window; so does one whose
// record finds another window in front than the one the first went to.
TEST_F(TypedRun, ARecordNotTypedWholeIsNeitherCountedNorAcknowledged) {
  enum Stop { AbortWhileTyped, LineDropsWhileTyped, StoppedBeforeItsFirstKey, ElevatedWindow, OtherWindowInFront };
  const struct {
    const char* situation;
    Stop stop;
    bool showErrors;
    const char* told;  // shown, or logged with messages off; nullptr: nothing
    std::size_t keysOfTheRecord;
    RunEnding ending;
  } table[] = {
      {"Abort after two keys", AbortWhileTyped, true, "Record 2 was only partly typed!!", 2, {RunEnding::Aborted}},
      {"Abort after two keys, messages off", AbortWhileTyped, false, "Record 2 was only partly typed!!", 2,
       {RunEnding::Aborted}},
      {"the line drops the run after two keys", LineDropsWhileTyped, true, "Record 2 was only partly typed!!", 2,
       {RunEnding::Aborted}},
      {"the run stops before the first key", StoppedBeforeItsFirstKey, true, nullptr, 0, {RunEnding::Aborted}},
      {"an elevated program in the foreground", ElevatedWindow, true,
       "Cannot type into a program run as administrator!!", 0, {RunEnding::Failed, errors::kTypingRefused}},
      {"an elevated program, messages off", ElevatedWindow, false,
       "Cannot type into a program run as administrator!!", 0, {RunEnding::Failed, errors::kTypingRefused}},
      {"another window came to the front", OtherWindowInFront, true,
       "Record 2 was not typed: another window has the focus!!", 0, {RunEnding::Aborted}},
      {"another window came to the front, messages off", OtherWindowInFront, false,
       "Record 2 was not typed: another window has the focus!!", 0, {RunEnding::Aborted}},
  };
  int runs = 0;
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    keys.afterSend = nullptr;
    keys.foregroundElevated = false;
    keys.foreground = testsupport::FakeKeyboard::kUserWindow;
    if (runs++ > 0) {
      window.ended = 0;
      SetUp();
    }
    settings.showErrors = row.showErrors;
    settings.directory = "C:\\run" + std::to_string(runs);
    drives.MakeDirectory(settings.directory);
    boxes.shown.clear();
    keys.foregroundElevated = row.stop == ElevatedWindow;
    if (row.stop == OtherWindowInFront) keys.foreground = 0x2002;
    CollectionRun& run = Run();
    if (row.stop == StoppedBeforeItsFirstKey) run.state.receiverRunning = false;
    keys.afterSend = [&] {
      // What the end of the run or the line's teardown does first.
      if (keys.steps.size() == 2 && (row.stop == AbortWhileTyped || row.stop == LineDropsWhileTyped))
        run.state.receiverRunning = false;
    };

    testsupport::ReceiverReads(run, Record(1, "two"));
    const std::int32_t counted = run.state.recordCount;
    if (row.stop == AbortWhileTyped) window.logic.Command(kAbortButton);
    testsupport::RunWindow(window, clock, 0);
    // The cut record ends the run as the user's Abort does.
    EXPECT_EQ(window.context.lastRunEnding, row.ending);
    // Abort again, as a click or a key in flight may press it while the
    // message is shown: nothing more is told.
    window.logic.Command(kAbortButton);

    EXPECT_EQ(window.ended, kReceiveWindowResult);
    EXPECT_EQ(terminal->Writes(), (std::vector<std::string>{"READ\\r", "ACK\\r"})) << "only the first acknowledged";
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(KeyEvents(), row.keysOfTheRecord);
    const std::vector<std::string> logs = drives.List(settings.directory);
    if (!row.told) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_TRUE(logs.empty());
    } else if (row.showErrors) {
      EXPECT_EQ(boxes.Texts(), std::vector<std::string>{row.told});
    } else {
      EXPECT_TRUE(boxes.shown.empty());
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(drives.ReadFile(settings.directory + "\\" + logs[0]), row.told);
    }
  }
}

}  // namespace
