// Tallyport.exe collecting under Wine: its COM port is a pseudo-terminal
// whose other end is the data terminal simulator. Assertions go through the
// window driver and the files the program leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "process.h"
#include "pty_pair.h"
#include "serve.h"
#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::PtyPair;
using testsupport::Scenario;

namespace {

const char kTitle[] = "Tallyport  Ver 1.12";

std::string Joined(const std::vector<dtsim::Bytes>& records, const std::string& end) {
  std::string all;
  for (const auto& r : records) all += std::string(r.begin(), r.end()) + end;
  return all;
}

// The command-line settings: path, interface, COM port, rate, save mode,
// CR, LF, messages, view, dialog, keep online, polling time, delay.
std::string CommandLine(const std::string& path, int com, int saveMode, int showErrors, int keepOnline = 0) {
  return path + ",1," + std::to_string(com) + ",1," + std::to_string(saveMode) + ",1,1," +
         std::to_string(showErrors) + ",0,0," + std::to_string(keepOnline) + ",1,2";
}

class TallyportCollection : public ::testing::Test {
 protected:
  void SetUp() override { scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe"); }

  testsupport::Process& Start(const std::string& commandLine) { return scenario.Start("Tallyport.exe", {commandLine}); }
  std::string Read(const std::string& relative) const { return testsupport::ReadFile(scenario.Path(relative)); }
  std::string Text(const std::string& control) { return scenario.ControlText(kTitle, control); }

  // Waits until the control shows `text`.
  bool WaitText(const std::string& control, const std::string& text, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Text(control) == text) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  // The names of the top-level windows of this scenario's programs.
  std::string Windows() { return scenario.Driver({"list"}).out; }

  PtyPair pty;
  Scenario scenario{std::string("tallyport-collection-") +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TallyportCollection, CommandLineCollectionWritesTheExactFile) {
  const auto records = dtsim::GeneratedRecords(25, 30);
  dtsim::SimulatorThread sim(pty.master_fd(), records);
  const int com = scenario.AttachPort(pty.slave_path());
  auto& program = Start(CommandLine("out.txt", com, 1, 1));
  ASSERT_TRUE(program.Wait(90s)) << "the window should end by itself after the transfer";
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(Read("out.txt"), Joined(records, "\r\n"));
  EXPECT_EQ(sim.Stats().transfersCompleted, 1);
}

}  // namespace
