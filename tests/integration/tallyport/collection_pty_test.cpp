// Whole collection runs over a real pseudo-terminal: the receiver thread
// reads the port while the data terminal simulator serves its records.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "collection_run.h"
#include "run_state.h"
#include "collection_fakes.h"
#include "exchange.h"
#include "port_access.h"
#include "process.h"
#include "pty_pair.h"
#include "serial_device_posix.h"
#include "serve.h"
#include "tallyport_fakes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::PtyPair;

namespace {

class CollectionOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::MakeTempDir("tp-com");
    SetSerialDeviceFolder(folder_);
    fs::create_symlink(pty_.slave_path(), folder_ + "/com4");
    settings.comPort = 4;
  }
  void TearDown() override {
    run_.reset();
    SetSerialDeviceFolder("");
    fs::remove_all(folder_);
  }

  // Starts a run as the receive window does and waits for its end, firing
  // the response time-out when it is due as the window's timer does; returns
  // the end notice (RunComplete, or RunFailed with its code).
  ReceiverNotice Run(std::chrono::seconds limit) {
    CollectionRun& run = Start();
    EXPECT_EQ(StartCollection(run, window_.logic, window_.logic, window_.context, wait_), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait_));
    EXPECT_EQ(SendToTerminal(run, "READ\r", PollPeriod(settings)), 1);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const ReceiverNotice& n : window_.TakeNotices())
        if (n.kind == ReceiverNotice::RunComplete || n.kind == ReceiverNotice::RunFailed) return n;
      if (ResponseTimerDue(run) == 1u) {
        const std::int32_t r = ResponseTimeout(run);
        if (r < 0) return {ReceiverNotice::RunFailed, r};
      }
      std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "the run did not end";
    return {ReceiverNotice::RunFailed, 0};
  }

  // A new run under `settings`, its notices to the window.
  CollectionRun& Start() {
    run_ = std::make_unique<CollectionRun>(settings, &window_, 1);
    return *run_;
  }

  // Ends the run as the window does: what it counted, then the clean-up.
  RunTally End() {
    StopReceiver(*run_);
    const RunTally tally = TallyOf(*run_);
    run_.reset();
    return tally;
  }

  PtyPair pty_;
  std::string folder_;
  testsupport::FakeWindow window_;
  CollectorSettings settings;
  std::unique_ptr<CollectionRun> run_;
  std::uint32_t wait_ = 0;  // what the window would wait before the first message
};

std::vector<std::string> AsText(const std::vector<dtsim::Bytes>& records) {
  std::vector<std::string> text;
  for (const auto& r : records) text.emplace_back(r.begin(), r.end());
  return text;
}

TEST_F(CollectionOverPty, ThousandRecordsArriveOnceAndInOrderThoughOneLineInTwentyIsDamaged) {
  // The program's own output this time: the records go to a file.
  testsupport::DriveFolder drives;
  settings.directory = "C:\\";
  settings.fileName = "out.txt";
  settings.baudIndex = 0;  // 115200

  const auto records = dtsim::GeneratedRecords(1000, 30);
  dtsim::Faults faults;
  faults.corruptPercent = 5;
  faults.duplicate = {400};
  faults.wrongSequence = {700};
  dtsim::SimulatorThread sim(pty_.master_fd(), records, faults);
  const ReceiverNotice end = Run(240s);
  EXPECT_EQ(end.kind, ReceiverNotice::RunComplete) << end.value;
  const RunTally tally = End();

  std::string expected;
  for (const auto& r : AsText(records)) expected += r + "\r\n";
  EXPECT_EQ(drives.ReadFile("C:\\out.txt"), expected);
  EXPECT_EQ(tally.recordCount, 1000);
  const dtsim::TerminalStats stats = sim.Stats();
  EXPECT_GT(stats.linesDamaged, 40) << "about one line in twenty";
  // Every damaged line was refused; so was the record sent again after its
  // ACK, until the terminal showed it still held it (a time-out's NAK and
  // one refusal at least).
  EXPECT_GE(stats.naksSeen, stats.linesDamaged + 2);
}

TEST_F(CollectionOverPty, ClosingDuringATransferStopsTheReceiverAndKeepsWhatWasStored) {
  const auto records = dtsim::GeneratedRecords(50, 30);
  dtsim::Faults faults;
  faults.recordDelayMs = 100;
  dtsim::SimulatorThread sim(pty_.master_fd(), records, faults);
  testsupport::RecordingOutput output_;
  CollectionRun& run = Start();
  ASSERT_EQ(StartCollection(run, window_.logic, window_.logic, window_.context, wait_), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_));
  ASSERT_EQ(SendToTerminal(run, "READ\r", PollPeriod(settings)), 1);
  while (output_.Records().size() < 3) std::this_thread::sleep_for(10ms);

  run_.reset();
  const auto stored = output_.Records();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(output_.Records(), stored) << "nothing is stored after the clean-up";
  ASSERT_LT(stored.size(), records.size());
  const auto all = AsText(records);
  EXPECT_EQ(stored, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(stored.size())));
}

}  // namespace
