// Whole runs into real files while the receiver thread reads a
// pseudo-terminal served by the data terminal simulator, the receive
// window's logic playing on the test's thread in real time: what the
// terminal was acknowledged for is in the output, once and whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "collection_fakes.h"
#include "collection_run.h"
#include "process.h"
#include "pty_pair.h"
#include "receive_window.h"
#include "serial_device_posix.h"
#include "serve.h"
#include "settings.h"
#include "tallyport_fakes.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string Joined(const std::vector<dtsim::Bytes>& records) {
  std::string all;
  for (const auto& r : records) all += std::string(r.begin(), r.end()) + "\r\n";
  return all;
}

class ExchangeOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::MakeTempDir("tp-com");
    SetSerialDeviceFolder(folder_);
  }
  void TearDown() override {
    SetSerialDeviceFolder("");
    fs::remove_all(folder_);
  }

  // One receive window into `directory` in `mode`, against a simulator with
  // these records and faults, until the window has ended.
  dtsim::TerminalStats Collect(const std::string& directory, SaveMode mode, const std::vector<dtsim::Bytes>& records,
                               const dtsim::Faults& faults) {
    testsupport::PtyPair pty;
    fs::remove(folder_ + "/com2");
    fs::create_symlink(pty.slave_path(), folder_ + "/com2");
    testsupport::FakeWindow window;
    CollectorSettings& settings = window.context.settings;
    settings.comPort = 2;
    settings.viewData = 0;
    settings.saveMode = mode;
    settings.directory = directory;
    settings.fileName = "out.txt";
    drives.MakeDirectory(directory);
    dtsim::SimulatorThread sim(pty.master_fd(), records, faults);
    testsupport::StartWindow(window);
    testsupport::RunWindowForReal(window, 60000);
    EXPECT_EQ(window.ended, kReceiveWindowResult) << "the run should end by itself";
    return sim.Stats();
  }

  testsupport::DriveFolder drives;
  testsupport::FakeMessageBoxes boxes;
  std::string folder_;
};

TEST_F(ExchangeOverPty, LateAnswerToARepeatedReadLeavesTheRunInItsOneFile) {
  // The terminal answers the first READ after 2.5 s: the collector has asked
  // again meanwhile, and the terminal answers that READ too, with "ACK\r",
  // between its records.
  const auto records = dtsim::GeneratedRecords(20, 30);
  dtsim::Faults faults;
  faults.readDelayMs = 2500;
  faults.ackReadInTransfer = true;
  for (const SaveMode mode : {SaveMode::Overwrite, SaveMode::AutoFileName}) {
    const std::string directory = mode == SaveMode::Overwrite ? "C:\\Overwrite" : "C:\\Auto";
    SCOPED_TRACE(directory);
    const dtsim::TerminalStats stats = Collect(directory, mode, records, faults);
    EXPECT_GE(stats.readsInTransfer, 1) << "the terminal answered a repeated READ late";
    EXPECT_EQ(stats.recordsAcked, 20);
    const std::vector<std::string> files = drives.List(directory);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(drives.ReadFile(directory + "\\" + files[0]), Joined(records));
  }
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ExchangeOverPty, RecordsThatSpellAControlWordAreStoredWhole) {
  for (const std::string word : {"ACK", "NAK", "OVER"}) {
    SCOPED_TRACE(word);
    const auto records = dtsim::SpellingRecords(12, word);
    const dtsim::TerminalStats stats = Collect("C:\\" + word, SaveMode::Overwrite, records, {});
    EXPECT_EQ(stats.transfersCompleted, 1);
    EXPECT_EQ(stats.naksSeen, 0);
    EXPECT_EQ(drives.ReadFile("C:\\" + word + "\\out.txt"), Joined(records));
  }
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
