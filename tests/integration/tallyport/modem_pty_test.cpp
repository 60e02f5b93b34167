// Collections through a Hayes modem on a pseudo-terminal, the data terminal
// simulator playing the modem and the terminal behind it: the receive
// window's logic runs on the test's thread in real time, the receiver on its
// own, as in the program.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "collection_fakes.h"
#include "collection_run.h"
#include "run_state.h"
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

class ModemOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::MakeTempDir("tp-modem");
    SetSerialDeviceFolder(folder_);
    // The link name carries the port number: com3 here must match the comPort of 3 below.
    fs::create_symlink(pty_.slave_path(), folder_ + "/com3");
    CollectorSettings& settings = window_.context.settings;
    settings.interfaceType = InterfaceType::ModemCom;
    settings.comPort = 3;
    settings.viewData = 0;
    settings.directory = "C:\\";
    settings.fileName = "modem.txt";
  }
  void TearDown() override {
    SetSerialDeviceFolder("");
    fs::remove_all(folder_);
  }

  // Runs the window in short slices until it ends or the limit passes. A time-out is not reported,
  // so callers check window_.ended themselves.
  void RunWindow(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!window_.ended && std::chrono::steady_clock::now() < deadline) testsupport::RunWindowForReal(window_, 20);
  }

  testsupport::PtyPair pty_;
  std::string folder_;
  testsupport::DriveFolder drives_;
  testsupport::FakeMessageBoxes boxes_;
  testsupport::FakeWindow window_;
};

TEST_F(ModemOverPty, ACallThroughTheModemDeliversEveryRecordToTheFile) {
  const struct {
    const char* modem;
    dtsim::ModemOptions options;
  } table[] = {
      {"answers the set-up with OK", {}},
      {"echoes the commands until told not to", {.echo = true}},
      // Two RINGs before CONNECT fill the first 20-byte read up to "CO".
      {"rings twice, so that CONNECT is cut by the reads", {.rings = 2}},
  };
  const auto records = dtsim::GeneratedRecords(8, 30);
  std::string expected;
  for (const auto& r : records) expected += std::string(r.begin(), r.end()) + "\r\n";

  for (const auto& row : table) {
    SCOPED_TRACE(row.modem);
    // The window is shared by all rows; with the last row's result left in place, RunWindow would
    // return at once.
    window_.ended = 0;
    // Made anew for each row and gone at its end, so ModemCommands holds this row's commands only.
    dtsim::SimulatorThread sim(pty_.master_fd(), records, {}, std::nullopt, nullptr, row.options);
    testsupport::StartWindow(window_);
    // The modem is already set up when StartWindow returns; the call itself comes while RunWindow
    // runs.
    EXPECT_EQ(window_.ItemText(kStatusLine), "Wait for call...");
    RunWindow(30s);

    EXPECT_EQ(window_.ended, kReceiveWindowResult);
    // The message is evaluated only when the check fails, so front() is reached only with a box in
    // the list.
    EXPECT_TRUE(boxes_.shown.empty()) << boxes_.shown.front().text;
    // Hang up first, then in one command echo off and automatic answer on the first ring.
    EXPECT_EQ(sim.simulator().ModemCommands(), (std::vector<std::string>{"ATH0", "ATE0S0=1X3"}));
    // expected holds one run's records, so a row that appended to the previous row's file would
    // fail here.
    EXPECT_EQ(drives_.ReadFile("C:\\modem.txt"), expected);
    EXPECT_EQ(window_.logic.CurrentRun(), nullptr) << "the run is closed";
  }
}

TEST_F(ModemOverPty, AModemThatAnswersErrorCannotBeSetUp) {
  dtsim::ModemOptions options;
  options.refuse = true;
  dtsim::SimulatorThread sim(pty_.master_fd(), dtsim::GeneratedRecords(3, 10), {}, std::nullopt, nullptr, options);
  testsupport::StartWindow(window_);
  // The refusal ends the window within StartWindow, so no RunWindow is needed.
  EXPECT_EQ(window_.ended, kReceiveWindowResult);
  // An ASSERT, because the next line indexes the first box.
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "Failed to configure device!");
  // The set-up stops at the first refused command, so the second one is never sent.
  EXPECT_EQ(sim.simulator().ModemCommands(), std::vector<std::string>{"ATH0"});
}

}  // namespace
