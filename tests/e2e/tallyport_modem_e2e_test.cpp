// Tallyport.exe collecting through modems under Wine: a Hayes modem on a
// COM port mapped to a pseudo-terminal (the data terminal simulator plays
// the modem and the terminal behind it), and a TAPI modem line, which Wine
// does not have.

#include <gtest/gtest.h>

#include <chrono>

#include "process.h"
#include "pty_pair.h"
#include "serve.h"
#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::PtyPair;
using testsupport::Scenario;

namespace {

// The command-line settings: path, interface (3 TAPI, 4 COM modem), COM
// port, rate, save mode (Overwrite), CR, LF, messages, view, dialog, keep
// online, polling time, delay.
std::string CommandLine(const std::string& path, int interface, int com) {
  return path + "," + std::to_string(interface) + "," + std::to_string(com) + ",1,1,1,1,1,0,0,0,1,2";
}

class TallyportModem : public ::testing::Test {
 protected:
  void SetUp() override { scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe"); }

  Scenario scenario{std::string("tallyport-modem-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TallyportModem, ACallThroughAHayesModemOnTheComPortDeliversEveryRecord) {
  PtyPair pty;
  const auto records = dtsim::GeneratedRecords(10, 30);
  dtsim::ModemOptions modem;
  modem.rings = 2;  // CONNECT then reaches the program cut in two
  dtsim::SimulatorThread sim(pty.master_fd(), records, {}, std::nullopt, nullptr, modem);
  const int com = scenario.AttachPort(pty.slave_path());

  auto& program = scenario.Start("Tallyport.exe", {CommandLine("modem.txt", 4, com)});
  ASSERT_TRUE(program.Wait(90s)) << "the window should end by itself after the transfer";
  EXPECT_EQ(program.exit_code(), 0);

  std::string expected;
  for (const auto& r : records) expected += std::string(r.begin(), r.end()) + "\r\n";
  EXPECT_EQ(testsupport::ReadFile(scenario.Path("modem.txt")), expected);
  EXPECT_EQ(sim.simulator().ModemCommands(), (std::vector<std::string>{"ATH0", "ATE0S0=1X3"}));
}

// Set up to answer, the modem waits for a call that does not come here: the
// window says so until the user aborts.
TEST_F(TallyportModem, AModemSetToAnswerWaitsForTheCallUntilAborted) {
  PtyPair pty;
  dtsim::ModemOptions modem;
  modem.ringAfterMs = 600000;  // no call within the test
  dtsim::SimulatorThread sim(pty.master_fd(), dtsim::GeneratedRecords(3, 30), {}, std::nullopt, nullptr, modem);
  const int com = scenario.AttachPort(pty.slave_path());

  auto& program = scenario.Start("Tallyport.exe", {CommandLine("waiting.txt", 4, com)});
  ASSERT_TRUE(scenario.WaitWindow("Tallyport  Ver 1.12"));
  EXPECT_EQ(scenario.ControlText("Tallyport  Ver 1.12", "201"), "Wait for call...");
  EXPECT_EQ(scenario.Driver({"click", "Tallyport  Ver 1.12", "3"}).exit_code, 0);
  ASSERT_TRUE(program.Wait(30s)) << "Abort ends the window";
  EXPECT_EQ(sim.simulator().ModemCommands(), (std::vector<std::string>{"ATH0", "ATE0S0=1X3"}));
}

TEST_F(TallyportModem, ATapiLineWhereThereIsNoneIsReportedAndTheProgramEnds) {
  auto& program = scenario.Start("Tallyport.exe", {CommandLine("tapi.txt", 3, 1)});
  ASSERT_TRUE(scenario.WaitWindow("Error Message")) << program.Errors();
  EXPECT_EQ(scenario.ControlText("Error Message", "65535"), "Failed to initialize line!");
  EXPECT_EQ(scenario.Driver({"click", "Error Message", "text:OK"}).exit_code, 0);
  ASSERT_TRUE(program.Wait(20s));
  // Exit code 301; a process under Wine hands its parent the low byte only.
  EXPECT_EQ(program.exit_code(), 301 & 0xFF);
}

}  // namespace
