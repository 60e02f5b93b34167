// The program from start to end: where the settings come from, when the
// settings dialog is shown, the output path check before each collection,
// and when the program ends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors.h"
#include "files.h"
#include "program_context.h"
#include "settings.h"
#include "startup.h"
#include "tallyport_fakes.h"

namespace {

using testsupport::DriveFolder;
using testsupport::FakeMessageBoxes;
using testsupport::FakeProgramShell;

using Calls = std::vector<std::string>;

// The program works this path out from its own executable, so it has to match the executablePath
// given in SetUp.
constexpr char kSettingsFile[] = "C:\\Tallyport\\Tallyport.ini";

// The settings text with this path field, save mode and always-show flag.
std::string SettingsText(const std::string& path, int saveModeValue, int alwaysShowDialog, int keepOnline = 0) {
  // The three numbers behind the path are interface, port and baud rate. The save mode is followed
  // by four flags set to 1, then alwaysShowDialog, keepOnline, polling time and character delay.
  return path + "\r\n1\r\n1\r\n1\r\n" + std::to_string(saveModeValue) + "\r\n1\r\n1\r\n1\r\n1\r\n" +
         std::to_string(alwaysShowDialog) + "\r\n" + std::to_string(keepOnline) + "\r\n2\r\n2\r\n";
}

// The record lives in the program's context and is gone after a run, so the fake windows copy it
// while they are open. The fakes have to exist before Run, because RunTallyport is given nothing
// but the arguments.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.MakeDirectory("C:\\Tallyport");
    drives.MakeDirectory("C:\\Data");
    shell.executablePath = "C:\\Tallyport\\Tallyport.exe";
    // What start-up has made of the record when each window opens.
    shell.receiveWindow = [this](ProgramContext& context) { atReceiveWindow.push_back(context.settings); };
  }

  // Runs the program and checks its exit code.
  void Run(const std::string& arguments, int exitCode = 0) { EXPECT_EQ(RunTallyport(arguments), exitCode); }

  DriveFolder drives;
  FakeMessageBoxes boxes;
  FakeProgramShell shell;
  std::vector<CollectorSettings> atReceiveWindow;
};

// A quoted program name ends at its closing quotation mark, even with no blank behind it; an
// unquoted one ends at the first blank. Blanks and tabs before the arguments are dropped, while
// blanks at their end and quotation marks inside them stay.
TEST(ArgumentsText, WhatFollowsTheProgramNameAndItsBlanks) {
  const struct {
    const char* commandLine;
    const char* arguments;
  } cases[] = {
      {"Tallyport.exe", ""},
      {"Tallyport.exe   ", ""},
      {"Tallyport.exe C:\\Data\\out.txt,1,3", "C:\\Data\\out.txt,1,3"},
      {"C:\\Tallyport\\Tallyport.exe \t out.txt ,1 ", "out.txt ,1 "},
      {"\"C:\\Program Files\\Tallyport.exe\"  out.txt", "out.txt"},
      {"\"C:\\Program Files\\Tallyport.exe\"out.txt", "out.txt"},
      {"Tallyport.exe \"C:\\My Data\\out.txt\",1", "\"C:\\My Data\\out.txt\",1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgumentsText(c.commandLine), c.arguments) << c.commandLine;
}

TEST_F(StartupTest, WithoutSettingsFileTheDialogOpensOnTheProgramDirectory) {
  std::string programDirectory, settingsPath;
  shell.settingsDialog = [&](ProgramContext& context) {
    // The receive window never opens in this test, so the dialog stores its record in the same
    // list.
    atReceiveWindow.push_back(context.settings);
    programDirectory = context.programDirectory;
    settingsPath = context.settingsPath;
    return kSettingsCancelled;
  };
  Run("");
  EXPECT_EQ(shell.calls, (Calls{"load icon", "settings dialog", "release icon"}));
  ASSERT_EQ(atReceiveWindow.size(), 1u);
  EXPECT_EQ(atReceiveWindow[0].directory, "C:\\Tallyport");
  EXPECT_EQ(atReceiveWindow[0].fileName, "");
  EXPECT_EQ(atReceiveWindow[0].saveMode, SaveMode::Overwrite);
  EXPECT_EQ(programDirectory, "C:\\Tallyport");
  EXPECT_EQ(settingsPath, kSettingsFile);
  // SetUp does not choose a current directory, so it is the program that has moved to its own.
  // Relative paths in the settings depend on this.
  EXPECT_EQ(CurrentDirectory(), "C:\\Tallyport");
  EXPECT_FALSE(drives.Exists(kSettingsFile));
}

// Without its backslash, "C:" would name the current directory of that drive and not its root, so
// the root is the one directory that keeps it.
TEST_F(StartupTest, ProgramInADriveRootKeepsItsBackslash) {
  shell.executablePath = "C:\\Tallyport.exe";
  std::string programDirectory;
  shell.settingsDialog = [&programDirectory](ProgramContext& context) {
    programDirectory = context.programDirectory;
    return kSettingsCancelled;
  };
  Run("");
  EXPECT_EQ(programDirectory, "C:\\");
  EXPECT_EQ(CurrentDirectory(), "C:\\");
}

TEST_F(StartupTest, SettingsFileWithoutTheDialogRunsOneCollection) {
  // Save mode 1 needs a file name. "records" has no extension and is given .txt, while the names
  // with one in the other tests stay as they are.
  drives.WriteFile(kSettingsFile, SettingsText("C:\\Data\\records", 1, 0));
  Run("");
  EXPECT_EQ(shell.calls, (Calls{"load icon", "receive window", "release icon"}));
  ASSERT_EQ(atReceiveWindow.size(), 1u);
  EXPECT_EQ(atReceiveWindow[0].directory, "C:\\Data");
  EXPECT_EQ(atReceiveWindow[0].fileName, "records.txt");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(StartupTest, DialogAndCollectionTakeTurnsUntilCancel) {
  drives.WriteFile(kSettingsFile, SettingsText("C:\\Data\\out.txt", 1, 1));
  int shown = 0;
  shell.settingsDialog = [&shown](ProgramContext& context) {
    ++shown;
    // The first collection runs with out.txt and the second with second.csv. The third showing
    // cancels, so two collections stand against three dialogs, and the changed name proves that
    // the loop keeps one record and does not read the file again.
    if (shown == 2) context.settings.fileName = "second.csv";  // as a confirmed dialog changes the record
    return shown < 3 ? kSettingsConfirmed : kSettingsCancelled;
  };
  Run("");
  EXPECT_EQ(shell.calls, (Calls{"load icon", "settings dialog", "receive window", "settings dialog", "receive window",
                                "settings dialog", "release icon"}));
  ASSERT_EQ(atReceiveWindow.size(), 2u);
  EXPECT_EQ(atReceiveWindow[1].fileName, "second.csv");
}

// Unchecking "Always show this dialog box" makes the collection just run the last one.
TEST_F(StartupTest, DialogThatTurnsItselfOffEndsAfterTheNextCollection) {
  // The file asks for the dialog, so it opens once. The flag is looked at again after the
  // collection, and by then the dialog has cleared it. A confirmed dialog is still followed by its
  // collection.
  drives.WriteFile(kSettingsFile, SettingsText("C:\\Data\\out.txt", 1, 1));
  shell.settingsDialog = [](ProgramContext& context) {
    context.settings.alwaysShowDialog = 0;
    return kSettingsConfirmed;
  };
  Run("");
  EXPECT_EQ(shell.calls, (Calls{"load icon", "settings dialog", "receive window", "release icon"}));
}

TEST_F(StartupTest, DialogThatCannotBeShownEndsTheProgram) {
  // A result of -1 ends the program just as cancelling does: no collection, the icon released and
  // exit code 0.
  shell.settingsDialog = [](ProgramContext&) { return -1; };
  Run("");
  EXPECT_EQ(shell.calls, (Calls{"load icon", "settings dialog", "release icon"}));
}

TEST_F(StartupTest, CommandLineRunsOneCollectionWithoutDialogOrSettingsFile) {
  // The file names other.txt and asks for the dialog, so any use of it would show in the calls or
  // the file name. The comparison at the end proves that a command-line run does not write its
  // settings back.
  const std::string kept = SettingsText("C:\\Data\\other.txt", 1, 1);
  drives.WriteFile(kSettingsFile, kept);
  Run("C:\\Data\\out.txt,1,3,1,1,1,1,1,1,1,0,2,2");  // alwaysShowDialog 1 counts for nothing here
  EXPECT_EQ(shell.calls, (Calls{"load icon", "receive window", "release icon"}));
  ASSERT_EQ(atReceiveWindow.size(), 1u);
  EXPECT_EQ(atReceiveWindow[0].comPort, 3);
  EXPECT_EQ(atReceiveWindow[0].fileName, "out.txt");
  EXPECT_EQ(atReceiveWindow[0].fromCommandLine, 1);
  EXPECT_EQ(drives.ReadFile(kSettingsFile), kept);
}

TEST_F(StartupTest, CommandLineOf360CharactersEndsAtOnce) {
  const std::string path = "C:\\Data\\" + std::string(200, 'x') + ".txt,1,3,1,1,1,1,1,1,1,0,2,2";
  // The fields take 236 characters (8 of directory, 200 of name, 4 of extension, 24 of numbers),
  // so 124 blanks fill up to 360. The text must stay shorter than 360, or the unsigned subtraction
  // wraps round. One blank less is accepted, so the length alone is what ends the first run.
  const std::string tooLong = path + std::string(360 - path.size(), ' ');
  Run(tooLong, 1);
  EXPECT_EQ(shell.calls, (Calls{"load icon", "release icon"}));
  EXPECT_TRUE(boxes.shown.empty());

  // The shell goes on adding to its calls over several runs, so the list is emptied before the
  // next one.
  shell.calls.clear();
  Run(tooLong.substr(0, 359));
  EXPECT_EQ(shell.calls, (Calls{"load icon", "receive window", "release icon"}));
}

TEST_F(StartupTest, UnusablePathEndsTheProgramWithAMessage) {
  // The rows stand for a character not allowed in names, a device name, which stays reserved with
  // an extension, a path without a file name, and a missing directory. The last first brings the
  // question about creating it, and then the same message as the others.
  const struct {
    const char* arguments;
    std::vector<std::string> messages;
  } cases[] = {
      {"C:\\Data\\a<b.txt,1,3", {"Invalid file name or path!!"}},
      {"C:\\Data\\NUL.txt,1,3", {"Invalid file name or path!!"}},
      {"C:\\Data\\,1,3", {"Invalid file name or path!!"}},
      {"C:\\Missing\\out.txt,1,3",
       {"Path is inexistent !!\rDo you want to create a new directory?", "Invalid file name or path!!"}},
  };
  for (const auto& c : cases) {
    boxes.shown.clear();
    shell.calls.clear();
    Run(c.arguments, 104);  // the collection could not start: "Invalid file name or path!!"
    EXPECT_EQ(shell.calls, (Calls{"load icon", "release icon"})) << c.arguments;
    EXPECT_EQ(boxes.Texts(), c.messages) << c.arguments;
    // No window of the program is open during the check, so the messages have no owner.
    for (const MessageBoxRequest& r : boxes.shown) EXPECT_EQ(r.owner, nullptr);
  }
}

TEST_F(StartupTest, ExitCodeSaysHowTheLastRunEnded) {
  // A failed run ends with its negative error code turned positive, so -210 gives 210. Completed
  // gives 0 and an abort 2, which stays apart from the 1 for arguments that are too long.
  const struct {
    RunEnding ending;
    int exitCode;
  } cases[] = {
      {{RunEnding::Completed}, 0},
      {{RunEnding::Aborted}, 2},
      {{RunEnding::Failed, errors::kTimeOut}, 207},
      {{RunEnding::Failed, errors::kWritePort}, 204},
      {{RunEnding::Failed, errors::kAnswerCall}, 352},
      {{RunEnding::Failed, -210}, 210},  // a code of its own for every error, also a later one
  };
  for (const auto& c : cases) {
    shell.receiveWindow = [&c](ProgramContext& context) { context.lastRunEnding = c.ending; };
    Run("C:\\Data\\out.txt,1,3", c.exitCode);
  }
}

TEST_F(StartupTest, CancelOfTheSettingsDialogEndsWithZeroWhateverTheRunsBefore) {
  drives.WriteFile(kSettingsFile, SettingsText("C:\\Data\\out.txt", 1, 1));
  int shown = 0;
  // The first showing is confirmed and its run times out; the second is cancelled. The cancel
  // decides the exit code, so the failure before it is not passed on.
  shell.settingsDialog = [&shown](ProgramContext&) { return ++shown < 2 ? kSettingsConfirmed : kSettingsCancelled; };
  shell.receiveWindow = [](ProgramContext& context) { context.lastRunEnding = {RunEnding::Failed, errors::kTimeOut}; };
  Run("", 0);
  EXPECT_EQ(shown, 2);

  // The dialog turned off: the program ends after the run, with its code.
  shell.settingsDialog = [](ProgramContext& context) {
    context.settings.alwaysShowDialog = 0;
    return kSettingsConfirmed;
  };
  // The fake dialog changes only the record in memory. The file still asks for the dialog, so it
  // opens once more, and this time the run is the last thing that happens.
  Run("", 207);
}

TEST_F(StartupTest, SaveModeDecidesHowThePathFieldIsRead) {
  const struct {
    const char* name;
    std::string text;
    const char* directory;
    const char* fileName;
    std::uint8_t keepOnline;
  } cases[] = {
      {"append drops keep-online", SettingsText("C:\\Data\\out.txt", 2, 0, 1), "C:\\Data", "out.txt", 0},
      {"auto append keeps it", SettingsText("C:\\Data\\out.txt", 5, 0, 1), "C:\\Data", "out.txt", 1},
      {"auto file name: a directory", SettingsText("C:\\Data\\", 4, 0), "C:\\Data", "", 0},
      {"auto file name: the program's", SettingsText(".\\", 4, 0), "C:\\Tallyport", "", 0},
      // Keyboard emulation uses no path at all, not even a missing one.
      {"keyboard emulation", SettingsText("C:\\Missing\\out.txt", 3, 0), "", "", 0},
  };
  for (const auto& c : cases) {
    atReceiveWindow.clear();
    drives.WriteFile(kSettingsFile, c.text);
    Run("");
    ASSERT_EQ(atReceiveWindow.size(), 1u) << c.name;
    EXPECT_EQ(atReceiveWindow[0].directory, c.directory) << c.name;
    EXPECT_EQ(atReceiveWindow[0].fileName, c.fileName) << c.name;
    EXPECT_EQ(atReceiveWindow[0].keepOnline, c.keepOnline) << c.name;
  }
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
