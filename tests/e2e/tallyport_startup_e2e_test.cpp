// Tallyport.exe from start to end under Wine: the settings file written by
// a confirmed dialog, Cancel, one collection without the dialog, the
// question at the end of a collection, and a command line too long to take.
// A COM port is a pseudo-terminal with the data terminal simulator at its
// other end.

#include "pty_pair.h"
#include "serve.h"
#include "tallyport_run.h"

using testsupport::PtyPair;

namespace tallyport_e2e {
namespace {

using TallyportStartup = TallyportRun;

// The dialog confirmed: the settings file byte for byte, then the receive
// window (its port absent, so the user aborts), then the dialog again.
TEST_F(TallyportStartup, ConfirmedDialogWritesTheSettingsFile) {
  PtyPair pty;
  const int com = scenario.AttachPort(pty.slave_path());
  scenario.UnplugPort(com);
  auto& program = Start();
  ASSERT_TRUE(scenario.WaitWindow(kTitle)) << program.Errors();
  ASSERT_EQ(Drive({"set-text", kTitle, "302", "records"}), 0);
  ASSERT_EQ(Drive({"set-text", kTitle, "303", "300"}), 0);
  EXPECT_EQ(Text("303"), "255");  // corrected as typed
  ASSERT_EQ(Drive({"set-text", kTitle, "303", std::to_string(com)}), 0);
  ASSERT_EQ(Drive({"select", kTitle, "502", "4"}), 0);
  ASSERT_EQ(Drive({"click", kTitle, "602"}), 0);
  ASSERT_EQ(Drive({"click", kTitle, "604"}), 0);
  ASSERT_TRUE(WaitState("602", "visible=1 enabled=1 checked=0"));
  ASSERT_TRUE(WaitState("604", "visible=1 enabled=1 checked=0"));
  ASSERT_EQ(Drive({"click", kTitle, "1"}), 0);

  ASSERT_TRUE(WaitText("201", "COM port is not available!"));
  EXPECT_EQ(Read("Tallyport.ini"), ProgramDirectory() + "\\records.txt\r\n1\r\n" + std::to_string(com) +
                                       "\r\n5\r\n1\r\n1\r\n0\r\n1\r\n0\r\n1\r\n0\r\n2\r\n2\r\n");
  ASSERT_EQ(Drive({"click", kTitle, "3"}), 0);
  ASSERT_TRUE(WaitText("302", "records.txt"));
  ASSERT_EQ(Drive({"click", kTitle, "2"}), 0);
  ASSERT_TRUE(program.Wait(30s));
  EXPECT_EQ(program.exit_code(), 0);
}

TEST_F(TallyportStartup, CancelKeepsTheSettingsFileAndEndsTheProgram) {
  const std::string text = SettingsText("out.txt", 3, 1, 1);
  Write("Tallyport.ini", text);
  auto& program = Start();
  ASSERT_TRUE(scenario.WaitWindow(kTitle)) << program.Errors();
  EXPECT_EQ(Text("302"), "out.txt");
  EXPECT_EQ(Text("303"), "3");
  ASSERT_EQ(Drive({"set-text", kTitle, "303", "9"}), 0);
  ASSERT_EQ(Drive({"click", kTitle, "2"}), 0);
  ASSERT_TRUE(program.Wait(30s));
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_EQ(Read("Tallyport.ini"), text);
}

// Without the dialog the program runs one collection and ends by itself:
// any window left waiting for the user would keep it running.
TEST_F(TallyportStartup, SettingsFileWithoutTheDialogRunsOneCollection) {
  PtyPair pty;
  const auto records = dtsim::GeneratedRecords(12, 20);
  dtsim::SimulatorThread sim(pty.master_fd(), records);
  const int com = scenario.AttachPort(pty.slave_path());
  const std::string text = SettingsText("out", com, 0, 0);
  Write("Tallyport.ini", text);
  auto& program = Start();
  ASSERT_TRUE(program.Wait(90s)) << scenario.Driver({"list"}).out;
  EXPECT_EQ(program.exit_code(), 0);
  std::string expected;
  for (const auto& r : records) expected += std::string(r.begin(), r.end()) + "\r\n";
  EXPECT_EQ(Read("out.txt"), expected);
  EXPECT_EQ(sim.Stats().transfersCompleted, 1);
  EXPECT_EQ(Read("Tallyport.ini"), text);
}

TEST_F(TallyportStartup, ViewDataAsksAtTheEndOfACollection) {
  const struct {
    int records;
    const char* message;
    const char* answer;
  } cases[] = {
      {5, "Done : 5 records received.\nView the received data ?", "7"},  // No
      {0, "No data received !!", "text:OK"},
  };
  for (const auto& c : cases) {
    PtyPair pty;
    dtsim::SimulatorThread sim(pty.master_fd(), dtsim::GeneratedRecords(c.records, 20));
    const int com = scenario.AttachPort(pty.slave_path());
    Write("Tallyport.ini", SettingsText("out.txt", com, 1, 0));
    auto& program = Start();
    // The message box carries the receive window's title: the one holding a message is read.
    ASSERT_TRUE(WaitText("65535", c.message)) << c.message << "\n" << scenario.Driver({"list"}).out;
    ASSERT_EQ(Drive({"click", kTitle, c.answer}), 0);
    ASSERT_TRUE(program.Wait(30s)) << c.message;
    EXPECT_EQ(program.exit_code(), 0);
    EXPECT_EQ(Exists("out.txt"), c.records > 0) << "the empty file of a collection without records goes";
  }
}

// NUL.txt is the null device on Windows: records "stored" there would be
// acknowledged and kept nowhere. Refused by the dialog's OK and on the
// command line, before the port is even opened.
TEST_F(TallyportStartup, FileNameThatIsADeviceIsRefused) {
  PtyPair pty;
  dtsim::SimulatorThread sim(pty.master_fd(), dtsim::GeneratedRecords(3, 20));
  const int com = scenario.AttachPort(pty.slave_path());

  auto& dialog = Start();
  ASSERT_TRUE(scenario.WaitWindow(kTitle)) << dialog.Errors();
  ASSERT_EQ(Drive({"set-text", kTitle, "302", "nul.txt"}), 0);
  ASSERT_EQ(Drive({"click", kTitle, "1"}), 0);
  AcknowledgeError("Invalid file name or path!!");
  EXPECT_TRUE(dialog.Running()) << "the dialog stays open";
  EXPECT_FALSE(Exists("Tallyport.ini"));
  ASSERT_EQ(Drive({"click", kTitle, "2"}), 0);
  ASSERT_TRUE(dialog.Wait(30s));

  for (const std::string name : {"NUL.txt", "com1.log"}) {
    SCOPED_TRACE(name);
    auto& program = Start({name + ",1," + std::to_string(com) + ",1,1,1,1,0,0,0,0,2,2"});
    AcknowledgeError("Invalid file name or path!!");
    ASSERT_TRUE(program.Wait(30s));
    EXPECT_EQ(program.exit_code(), 104);
  }
  EXPECT_EQ(sim.Stats().readsSeen, 0);
}

// Any window would keep the program running until someone closed it.
TEST_F(TallyportStartup, CommandLineOf360CharactersEndsWithoutAWindow) {
  const std::string settings = "out.txt,1,1,1,1,1,1,1,1,1,0,2,2";
  auto& program = Start({settings + std::string(360 - settings.size(), '0')});
  ASSERT_TRUE(program.Wait(30s)) << scenario.Driver({"list"}).out;
  EXPECT_EQ(program.exit_code(), 1);
  EXPECT_FALSE(Exists("out.txt"));
  EXPECT_FALSE(Exists("Tallyport.ini"));
}

}  // namespace
}  // namespace tallyport_e2e
