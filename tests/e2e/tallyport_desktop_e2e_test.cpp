// Tallyport's settings dialog under Wine where it needs the display to
// itself: a screenshot of the whole screen, and the keyboard focus moved
// between its fields. These tests run with no other test beside them.

#include "tallyport_run.h"

namespace tallyport_e2e {
namespace {

using TallyportDesktop = TallyportRun;

TEST_F(TallyportDesktop, WithoutSettingsFileTheDialogOpensAndRefusesAnEmptyFileName) {
  auto& program = Start();
  ASSERT_TRUE(scenario.WaitWindow(kTitle)) << program.Errors();
  EXPECT_EQ(Text("301"), ProgramDirectory());
  EXPECT_EQ(Text("302"), "");
  EXPECT_EQ(Text("303"), "1");
  EXPECT_EQ(Text("304"), "2");
  EXPECT_EQ(Text("305"), "2");
  EXPECT_EQ(Text("503"), "Overwrite");
  EXPECT_EQ(scenario.Driver({"items", kTitle, "503"}).out,
            "Overwrite\nAppend\nKeyboard emulation\nAuto file name\nAuto append\n");
  EXPECT_EQ(scenario.Driver({"items", kTitle, "501"}).out, "RS232 or IrDA\nCradle-IR\nModem - TAPI\nModem - COM\n");
  EXPECT_EQ(scenario.Driver({"items", kTitle, "502"}).out, "115200 bps\n57600 bps\n38400 bps\n19200 bps\n9600 bps\n");
  EXPECT_EQ(State("605"), "visible=1 enabled=1 checked=1");
  EXPECT_EQ(State("606"), "visible=1 enabled=1 checked=0");
  EXPECT_EQ(State("305"), "visible=1 enabled=0 checked=0");
  EXPECT_EQ(State("402"), "visible=1 enabled=0 checked=0");
  EXPECT_EQ(Text("601"), "Add &Return character to each record.");
  std::this_thread::sleep_for(500ms);
  scenario.Screenshot("tallyport-settings-dialog");

  ASSERT_EQ(Drive({"click", kTitle, "1"}), 0);
  AcknowledgeError("Invalid file name or path!!");
  EXPECT_EQ(Text("302"), "");  // the dialog is still there
  EXPECT_TRUE(program.Running());

  ASSERT_EQ(Drive({"click", kTitle, "2"}), 0);
  ASSERT_TRUE(program.Wait(30s));
  EXPECT_EQ(program.exit_code(), 0);
  EXPECT_FALSE(Exists("Tallyport.ini"));
}

TEST_F(TallyportDesktop, FileNameWithAColonIsRefusedWhenLeftAndGetsTheFocusBack) {
  auto& program = Start();
  ASSERT_TRUE(scenario.WaitWindow(kTitle)) << program.Errors();
  const auto focused = [this] { return scenario.Driver({"focused", kTitle}).out; };
  ASSERT_EQ(Drive({"focus", kTitle, "302"}), 0);
  ASSERT_TRUE(WaitFor(focused, "302"));
  ASSERT_EQ(Drive({"set-text", kTitle, "302", "C:out.txt"}), 0);
  ASSERT_EQ(Drive({"focus", kTitle, "303"}), 0);

  AcknowledgeError("Invalid file name or path!!");
  EXPECT_TRUE(WaitFor(focused, "302"));
  EXPECT_FALSE(scenario.WaitWindow("Error Message", 1000)) << "one message only";

  // Cancel is no leaving of the field: it ends the program at once.
  ASSERT_EQ(Drive({"click", kTitle, "2"}), 0);
  ASSERT_TRUE(program.Wait(30s));
  EXPECT_EQ(program.exit_code(), 0);
}

}  // namespace
}  // namespace tallyport_e2e
