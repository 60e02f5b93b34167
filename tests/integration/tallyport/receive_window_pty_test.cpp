// The receive window's logic on the test's thread, in real time, while the
// receiver thread reads a pseudo-terminal served by the data terminal
// simulator: both threads work on the run at once, as in the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <thread>

#include "collection_run.h"
#include "run_state.h"
#include "collection_fakes.h"
#include "port_access.h"
#include "process.h"
#include "pty_pair.h"
#include "receive_window.h"
#include "serial_device_posix.h"
#include "serve.h"
#include "tallyport_fakes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Plays the window's logic on the test thread against a simulated terminal that answers on the
// master side of a pseudo-terminal. SetUp points the serial layer at a temporary folder where the
// name com2 links to the slave side, so the port number in the settings leads there. Each test
// starts the simulator with its faults, then the window, calls RunUntil, and compares what reached
// the output and the message boxes with the generated records. Settings and the link are put in
// place before StartWindow.
class ReceiveWindowOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::MakeTempDir("tp-com");
    SetSerialDeviceFolder(folder_);
    fs::create_symlink(pty_.slave_path(), folder_ + "/com2");
    // Must agree with the link name com2 above.
    settings.comPort = 2;
    settings.viewData = 0;
  }
  void TearDown() override {
    SetSerialDeviceFolder("");
    fs::remove_all(folder_);
  }

  // Plays the window until `done` holds, the window ended or `limit` passed.
  template <class Done>
  void RunUntil(Done done, std::chrono::milliseconds limit) {
    // RunUntil does not say which of its three conditions stopped it, so each test checks the
    // state it needs afterwards.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!window_.ended && !done() && std::chrono::steady_clock::now() < deadline)
      testsupport::RunWindowForReal(window_, 20);
  }

  // The first n records as strings, byte for byte, to compare with the recorded output; n must not
  // exceed records.size().
  std::vector<std::string> First(const std::vector<dtsim::Bytes>& records, std::size_t n) {
    std::vector<std::string> text;
    for (std::size_t i = 0; i < n; ++i) text.emplace_back(records[i].begin(), records[i].end());
    return text;
  }

  testsupport::PtyPair pty_;
  std::string folder_;
  testsupport::FakeMessageBoxes boxes_;
  testsupport::RecordingOutput output_;
  testsupport::FakeWindow window_;
  // A reference into window_, so it has to be declared after it; what a test sets here is what the
  // window's context holds.
  CollectorSettings& settings = window_.context.settings;
};

TEST_F(ReceiveWindowOverPty, TerminalFallingSilentMidTransferIsAskedAgainThenTimedOut) {
  const auto records = dtsim::GeneratedRecords(20, 30);
  dtsim::Faults faults;
  faults.silentAfter = 5;
  dtsim::SimulatorThread sim(pty_.master_fd(), records, faults);
  testsupport::StartWindow(window_);
  // The condition never holds, so only the window ending by itself or the 30 s limit stops the
  // loop; the next check tells the two apart.
  RunUntil([] { return false; }, 30s);
  EXPECT_EQ(window_.ended, kReceiveWindowResult);
  // An ASSERT, because the next line reads shown[0].
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Time out!!");
  EXPECT_EQ(output_.Records(), First(records, 5));
}

TEST_F(ReceiveWindowOverPty, AbortWhileReceivingEndsTheWindowAndKeepsTheRecords) {
  const auto records = dtsim::GeneratedRecords(100, 30);
  dtsim::Faults faults;
  // With 100 records and this delay the transfer lasts some 10 s, so the abort after three records
  // falls in the middle of it.
  faults.recordDelayMs = 100;
  dtsim::SimulatorThread sim(pty_.master_fd(), records, faults);
  testsupport::StartWindow(window_);
  RunUntil([&] { return output_.Records().size() >= 3; }, 30s);
  window_.logic.Command(kAbortButton);
  // Checked with no further turn of the window: the abort must have ended it by the time Command
  // returns.
  EXPECT_EQ(window_.ended, kReceiveWindowResult);
  EXPECT_EQ(window_.logic.CurrentRun(), nullptr) << "the run is closed";
  const auto stored = output_.Records();
  // How many records got through depends on timing, so the stored ones are compared with a prefix
  // of the same length; the next check shows that the abort did cut the transfer short.
  EXPECT_EQ(stored, First(records, stored.size()));
  EXPECT_LT(stored.size(), records.size());
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(ReceiveWindowOverPty, KeptOnlineWindowCollectsRunAfterRun) {
  settings.keepOnline = 1;
  settings.pollingTime = 1;
  const auto records = dtsim::GeneratedRecords(3, 30);
  dtsim::Faults faults;
  faults.repeat = true;
  dtsim::SimulatorThread sim(pty_.master_fd(), records, faults);
  testsupport::StartWindow(window_);
  RunUntil([&] { return output_.Records().size() >= 9; }, 30s);
  EXPECT_EQ(window_.ended, 0);
  window_.logic.Command(kAbortButton);
  const auto stored = output_.Records();
  ASSERT_GE(stored.size(), 9u);
  // Nine records are three rounds of three: stored[7], for instance, must equal record 7 % 3 = 1.
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(stored[i], First(records, 3)[i % 3]) << i;
  EXPECT_GE(sim.Stats().transfersCompleted, 3);
}

// The adapter pulled out mid-transfer: the pseudo-terminal goes and its COM
// link with it. The window is told at once, waits for the port, and once a
// line is plugged back in the terminal delivers the rest.
TEST_F(ReceiveWindowOverPty, LostPortIsToldAtOnceAndKeptOnlineTheRestComesWhenItIsBack) {
  settings.keepOnline = 1;
  settings.pollingTime = 1;
  const auto records = dtsim::GeneratedRecords(6, 30);
  auto line = std::make_unique<testsupport::PtyPair>();
  // Declared before the simulator, as line is, so that it is destroyed after the thread that uses
  // its descriptor.
  testsupport::PtyPair back;  // the line plugged back in
  // SetUp's link has to go first, since create_symlink fails on a name that exists; the fixture's
  // own pty_ plays no part here.
  fs::remove(folder_ + "/com2");
  fs::create_symlink(line->slave_path(), folder_ + "/com2");
  dtsim::Faults faults;
  faults.unplugAfter = 2;
  dtsim::SimulatorThread sim(line->master_fd(), records, faults);
  sim.OnUnplug([&] {
    // The name goes before the line does, so a window trying to reopen the port finds nothing
    // until the test links com2 again.
    fs::remove(folder_ + "/com2");
    line.reset();
  });
  testsupport::StartWindow(window_);
  RunUntil([&] { return window_.ItemText(kStatusLine) == "COM port is not available!"; }, 20s);
  ASSERT_EQ(window_.ItemText(kStatusLine), "COM port is not available!");
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Failed to read the COM port!"});
  EXPECT_EQ(output_.Records(), First(records, 2));
  EXPECT_EQ(window_.ended, 0);

  // The link is back before the simulator gets its new line, so the waiting window can open the
  // port.
  fs::create_symlink(back.slave_path(), folder_ + "/com2");
  sim.Plug(back.master_fd());
  RunUntil([&] { return output_.Records().size() >= records.size(); }, 20s);
  // Exact equality: the two records from before the loss are neither missing nor stored twice.
  EXPECT_EQ(output_.Records(), First(records, records.size()));
  EXPECT_EQ(window_.ended, 0);
  window_.logic.Command(kAbortButton);
}

}  // namespace
