// The Windows build of the data terminal simulator under Wine, as a support
// technician uses it: Tallyport.exe and data_terminal_sim.exe in one prefix,
// each on its own COM port, the two ports joined as by a null-modem cable.
// Under Wine a pty keeps no line rate: both sides are set to 115200 bps and
// nothing checks that they agree.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "linked_ptys.h"
#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::Scenario;

namespace {

TEST(DataTerminalSimUnderWine, TallyportCollectsItsRecordsOverAPairOfComPorts) {
  // Blanks, punctuation and a byte above 0x7F: the records come back as sent.
  const std::string records[] = {"4006381333931;3", "ART 12 / rayon B, 0,5 kg", "caf\xE9 moulu;7", "x"};
  testsupport::LinkedPtys cable;
  Scenario scenario("data-terminal-sim-com-pair");
  scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
  scenario.Install(testsupport::Win64BuildDir() + "/tools/data-terminal-sim/data_terminal_sim.exe");
  std::string expected;
  {
    std::ofstream file(scenario.Path("records.txt"), std::ios::binary);
    for (const std::string& record : records) {
      file << record << "\r\n";
      expected += record + "\r\n";
    }
  }
  const int collectorPort = scenario.AttachPort(cable.a());
  const std::string terminalPort = "COM" + std::to_string(scenario.AttachPort(cable.b()));

  auto& terminal = scenario.Start("data_terminal_sim.exe", {terminalPort, "--records", "records.txt", "--once"});
  for (int i = 0; i < 600 && terminal.Errors().find("# serving") == std::string::npos; ++i)
    std::this_thread::sleep_for(50ms);
  ASSERT_NE(terminal.Errors().find("# serving 4 records on " + terminalPort), std::string::npos)
      << terminal.Output() << terminal.Errors();

  // A scheduled collection: out.txt overwritten, CR LF after each record,
  // errors to a log file rather than a message box, then the program ends.
  auto& collector =
      scenario.Start("Tallyport.exe", {"out.txt,1," + std::to_string(collectorPort) + ",1,1,1,1,0,0,0,0,1,2"});
  ASSERT_TRUE(collector.Wait(90s)) << terminal.Errors();
  EXPECT_EQ(collector.exit_code(), 0) << terminal.Errors();
  EXPECT_EQ(testsupport::ReadFile(scenario.Path("out.txt")), expected);
  ASSERT_TRUE(terminal.Wait(20s)) << "--once ends after the transfer\n" << terminal.Errors();
  EXPECT_EQ(terminal.exit_code(), 0);
  const std::string log = terminal.Errors();
  EXPECT_NE(log.find(" rx 52 45 41 44 0D  READ."), std::string::npos) << log;
  EXPECT_NE(log.find("# transfer complete"), std::string::npos) << log;
}

}  // namespace
