// Keyboard emulation under Wine: Tallyport types the records it collects
// into the window that has the focus, here a small test window of ours that
// saves what it received.

#include <gtest/gtest.h>

#include <chrono>

#include "pty_pair.h"
#include "serve.h"
#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

TEST(TallyportKeyboard, TypesTheRecordsIntoTheFocusedWindow) {
  testsupport::PtyPair pty;
  testsupport::Scenario scenario("tallyport-keyboard");
  scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
  scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/key_catcher/key_catcher.exe");
  const int com = scenario.AttachPort(pty.slave_path());
  // An accented letter (0xE9 in Windows-1252), capitals and a blank; each
  // record ends with CR (Enter) and LF (not typed).
  const std::vector<dtsim::Bytes> records = {{'a', 'b', 'c'}, {'C', 'a', 'f', 0xE9}, {'1', '2', ' ', 'x'}};
  // The records come a second apart, time for the catcher to take the
  // focus back from the receive window.
  dtsim::Faults faults;
  faults.recordDelayMs = 1000;
  dtsim::SimulatorThread sim(pty.master_fd(), records, faults);

  auto& catcher = scenario.Start("key_catcher.exe", {"typed.txt"});
  ASSERT_TRUE(scenario.WaitWindow("Key catcher"));
  // Keyboard emulation (save mode 3); the receive window minimises itself.
  auto& program = scenario.Start("Tallyport.exe", {"x,1," + std::to_string(com) + ",1,3,1,1,1,0,0,0,1,2"});
  ASSERT_TRUE(program.Wait(60s));
  EXPECT_EQ(program.exit_code(), 0) << program.Errors();
  EXPECT_EQ(sim.Stats().recordsAcked, 3);
  scenario.Screenshot("tallyport-keyboard-emulation");

  ASSERT_EQ(scenario.Driver({"close", "Key catcher"}).exit_code, 0);
  ASSERT_TRUE(catcher.Wait(20s));
  EXPECT_EQ(testsupport::ReadFile(scenario.Path("typed.txt")), "abc\r\nCaf\xE9\r\n12 x\r\n");
}

}  // namespace
