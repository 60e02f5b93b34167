// Record output on real files: the save modes, generated file names, the
// finishing of each record, the end of a completed collection and the Save
// As dialog's start and result.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "file_size_limit.h"
#include "errors.h"
#include "files_posix.h"
#include "output.h"
#include "program_title.h"
#include "settings.h"
#include "tallyport_fakes.h"
#include "viewer.h"

namespace {

using testsupport::DriveFolder;
using testsupport::FakeClock;
using testsupport::FakeMessageBoxes;
using testsupport::FakeSaveAsDialog;
using testsupport::FakeViewer;

// Takes records through the output code in the order a collection uses it: OpenOutputFile,
// EmitRecord for each record, closing the file, then FinishOutput if the collection completed. The
// fixture holds one settings object and one RunOutput for the whole test, so a name generated on
// opening is the one later finished, and a mark left on the drive affects the next opening. The
// clock stands still at the moment below, which makes generated names predictable. Separate tables
// cover the name and command-line functions, and the Save As dialog is checked through its
// recorded requests.
constexpr LocalTime kMoment{2011, 11, 3, 14, 7, 5};  // first generated name 1B031407.TXT

class OutputTest : public ::testing::Test {
 protected:
  // No save mode is set here: tests that name none rely on CollectorSettings starting in
  // Overwrite, with both terminators and the viewing question on and keepOnline off.
  void SetUp() override {
    settings.directory = "C:\\Data";
    settings.fileName = "out.txt";
    drives.MakeDirectory(settings.directory);
  }
  // Some tests end with the file still open and others never open one, so Close must accept both.
  // This runs before the members are destroyed, while the drive folder still exists.
  void TearDown() override { output.file.Close(); }

  // In AutoFileName mode the opening stores the generated name in settings.fileName, where Finish
  // later reads it.
  std::int32_t Open() { return OpenOutputFile(output.file, settings.saveMode, settings.directory, settings.fileName); }

  // The length is passed with the bytes, so a zero byte inside a record does not end it. The flag
  // is a local that stays true for the whole call.
  std::int32_t Emit(const std::string& record) {
    const std::atomic<bool> typing{true};
    return EmitRecord(output, settings, reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), typing);
  }

  // The count is whatever the test passes, not one taken from the file: a test may finish with 0
  // records over a file that holds earlier ones.
  void Finish(WindowHandle owner, std::int32_t records) { FinishOutput(owner, settings, settings.fileName, records); }

  // One collection: open, the records, close. It has not completed (the
  // terminal said no "OVER\r") unless FinishOutput follows.
  std::int32_t Collect(std::initializer_list<std::string> records) {
    const std::int32_t opened = Open();
    if (opened != 1) return opened;
    // EXPECT rather than ASSERT, since GoogleTest's fatal assertions return without a value and do
    // not compile in a function that returns one.
    for (const std::string& r : records) EXPECT_EQ(Emit(r), 1);
    // Closed before any FinishOutput, which may delete the file or hand it to the viewer.
    output.file.Close();
    return 1;
  }

  // A collection that completes, with no question at its end.
  std::int32_t CollectCompleted(std::initializer_list<std::string> records) {
    // The base fixture has no fake message boxes, so the question must not come up. The setting
    // stays off for the rest of the test.
    settings.viewData = 0;
    const std::int32_t collected = Collect(records);
    // A collection that could not open its file is not finished; its error code goes back to the
    // caller.
    if (collected == 1) Finish(nullptr, static_cast<std::int32_t>(records.size()));
    return collected;
  }

  DriveFolder drives;
  // Two collections in one test start at the same minute and so compete for the same generated
  // name.
  FakeClock clock{kMoment};
  CollectorSettings settings;
  RunOutput output;  // the collection's
};

// Overwrite replaces the file only after a collection that completed. One
// that did not (a lost port, a time-out, Abort, a crash) had its records
// acknowledged, and the terminal has forgotten them: the next collection
// adds to them. A file beside the output says so, for the next start of the
// program too.
TEST_F(OutputTest, OverwriteReplacesTheFileOnlyAfterACompletedCollection) {
  const std::string out = "C:\\Data\\out.txt", mark = "C:\\Data\\out.txt.incomplete";
  drives.WriteFile(out, "old records\r\n");
  // No mark exists yet, so the old records are replaced.
  ASSERT_EQ(CollectCompleted({"a1", "b2"}), 1);
  EXPECT_EQ(drives.ReadFile(out), "a1\r\nb2\r\n");
  EXPECT_FALSE(drives.Exists(mark));

  ASSERT_EQ(Collect({"c3"}), 1);
  EXPECT_EQ(drives.ReadFile(out), "c3\r\n");
  ASSERT_TRUE(drives.Exists(mark));
  EXPECT_EQ(FlushedSize(mark), drives.ReadFile(mark).size()) << "on the disk, as the records it keeps";
  // The mark left by the c3 collection is still there, so this opening appends instead of
  // truncating.
  ASSERT_EQ(Collect({"d4"}), 1);
  EXPECT_EQ(drives.ReadFile(out), "c3\r\nd4\r\n");
  // Completed without a record of its own, it still keeps those before.
  ASSERT_EQ(CollectCompleted({}), 1);
  EXPECT_EQ(drives.ReadFile(out), "c3\r\nd4\r\n");
  EXPECT_FALSE(drives.Exists(mark));

  // The completed collection above removed the mark, so this opening truncates again and c3 and d4
  // go.
  ASSERT_EQ(CollectCompleted({"e5"}), 1);
  EXPECT_EQ(drives.ReadFile(out), "e5\r\n");
  EXPECT_EQ(drives.List("C:\\Data"), std::vector<std::string>{"out.txt"});
}

// Without its mark, a collection that did not complete would be replaced by
// the next one: it does not start.
TEST_F(OutputTest, OverwriteThatCannotMarkItsCollectionDoesNotStart) {
  // A directory of the mark's name keeps the mark file from being created, though nothing stands
  // in the way of out.txt itself.
  drives.MakeDirectory("C:\\Data\\out.txt.incomplete");
  EXPECT_EQ(Open(), errors::kCreateFile);
  EXPECT_FALSE(output.file.IsOpen());
}

TEST_F(OutputTest, AppendModesContinueAtTheEndAndCreateAMissingFile) {
  for (const SaveMode mode : {SaveMode::Append, SaveMode::AutoAppend}) {
    settings.saveMode = mode;
    // Each mode gets its own file, so that each starts from a missing one: the first collection
    // creates it, the second adds after a1.
    settings.fileName = mode == SaveMode::Append ? "append.txt" : "auto.txt";
    const std::string path = "C:\\Data\\" + settings.fileName;
    ASSERT_EQ(Collect({"a1"}), 1);
    ASSERT_EQ(Collect({"b2", "c3"}), 1);
    EXPECT_EQ(drives.ReadFile(path), "a1\r\nb2\r\nc3\r\n") << path;
  }
}

TEST_F(OutputTest, FileThatCannotBeOpenedGivesTheModesCode) {
  settings.directory = "C:\\Missing";
  const struct {
    SaveMode mode;
    std::int32_t code;
  } cases[] = {
      {SaveMode::Overwrite, errors::kCreateFile},
      {SaveMode::Append, errors::kOpenFile},
      {SaveMode::AutoAppend, errors::kOpenFile},
      {SaveMode::AutoFileName, errors::kCreateFile},
  };
  for (const auto& c : cases) {
    settings.saveMode = c.mode;
    EXPECT_EQ(Open(), c.code) << int(c.mode);
    EXPECT_FALSE(output.file.IsOpen());
    // A failed AutoFileName opening must not leave a generated name behind in the settings.
    EXPECT_EQ(settings.fileName, "out.txt");
  }
}

// A device or a pipe takes whatever is written and keeps none of it: the
// terminal would be told its records are stored. Refused before the first.
TEST_F(OutputTest, OutputThatIsNoFileOnADiskIsRefused) {
  // Nothing reads from this pipe. A blocking write-only open would wait for a reader and hang the
  // test, so the refusal has to come without waiting.
  const std::string fifo = HostPath("C:\\Data\\pipe.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The link has an ordinary name, so only a look at what it leads to can tell that it is a
  // device.
  ASSERT_EQ(symlink("/dev/null", HostPath("C:\\Data\\null.txt").c_str()), 0);
  for (const SaveMode mode : {SaveMode::Overwrite, SaveMode::Append, SaveMode::AutoAppend}) {
    for (const char* name : {"pipe.txt", "null.txt"}) {
      settings.saveMode = mode;
      settings.fileName = name;
      EXPECT_EQ(Open(), errors::kNotDiskFile) << int(mode) << name;
      EXPECT_FALSE(output.file.IsOpen());
    }
  }
  // An ordinary file still opens after the refusals, here in AutoAppend, the last mode of the
  // loop.
  settings.fileName = "out.txt";
  EXPECT_EQ(Open(), 1);
}

TEST_F(OutputTest, KeyboardEmulationOpensNoFile) {
  settings.saveMode = SaveMode::KeyboardEmulation;
  // Success here means only that the collection may go on; the file stays closed and none is
  // created.
  EXPECT_EQ(Open(), 1);
  EXPECT_FALSE(output.file.IsOpen());
  EXPECT_TRUE(drives.List("C:\\Data").empty());
}

// The name is the last digit of the year, the month as one hex digit, then day, hour and minute in
// two digits each: 2011, November 3, 14:07 gives 1, B, 03, 14, 07. The variant is added to the
// last minute digit alone, running on into letters without a carry: 7 + 3 = 10 gives A, 9 + 10 =
// 19 gives J, and 14:59 with variant 1 gives 145A, not 1500. Seconds play no part.
TEST(GeneratedFileName, Table) {
  const struct {
    LocalTime time;
    int variant;
    const char* name;
  } cases[] = {
      {{2011, 11, 3, 14, 7, 5}, 0, "1B031407.TXT"},
      {{2011, 11, 3, 14, 7, 5}, 1, "1B031408.TXT"},
      {{2011, 11, 3, 14, 7, 5}, 2, "1B031409.TXT"},
      {{2011, 11, 3, 14, 7, 5}, 3, "1B03140A.TXT"},
      {{2011, 11, 3, 14, 7, 5}, 10, "1B03140H.TXT"},
      {{2011, 11, 3, 14, 9, 0}, 1, "1B03140A.TXT"},
      {{2011, 11, 3, 14, 9, 0}, 10, "1B03140J.TXT"},
      {{2011, 11, 3, 14, 59, 0}, 0, "1B031459.TXT"},
      {{2011, 11, 3, 14, 59, 0}, 1, "1B03145A.TXT"},
      {{2011, 11, 3, 14, 59, 0}, 10, "1B03145J.TXT"},
      {{2020, 1, 9, 0, 0, 0}, 0, "01090000.TXT"},
      {{2019, 10, 31, 23, 30, 0}, 0, "9A312330.TXT"},
      {{2019, 12, 1, 5, 15, 0}, 0, "9C010515.TXT"},
  };
  for (const auto& c : cases) EXPECT_EQ(GeneratedFileName(c.time, c.variant), c.name);
}

TEST_F(OutputTest, AutoFileNameTakesTheFirstFreeOfElevenNames) {
  settings.saveMode = SaveMode::AutoFileName;
  settings.fileName = "";
  ASSERT_EQ(Collect({"a1"}), 1);
  EXPECT_EQ(settings.fileName, "1B031407.TXT");
  // The clock has not moved, so 1B031407 is taken and variant 1 is used. The name the first
  // collection left in settings is not opened again.
  ASSERT_EQ(Collect({"b2"}), 1);
  EXPECT_EQ(settings.fileName, "1B031408.TXT");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\1B031407.TXT"), "a1\r\n");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\1B031408.TXT"), "b2\r\n");

  // With the first ten taken, the last variant is used; after it, nothing.
  for (const char* taken : {"1B031409.TXT", "1B03140A.TXT", "1B03140B.TXT", "1B03140C.TXT", "1B03140D.TXT",
                            "1B03140E.TXT", "1B03140F.TXT", "1B03140G.TXT"})
    drives.WriteFile(std::string("C:\\Data\\") + taken, "x");
  // Ten names now exist, two from the collections and eight written here, which leaves only
  // variant 10: 7 + 10 = 17, the letter H.
  ASSERT_EQ(Collect({"c3"}), 1);
  EXPECT_EQ(settings.fileName, "1B03140H.TXT");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\1B03140H.TXT"), "c3\r\n");

  // All eleven variants are taken, so the opening fails rather than replace a file, and settings
  // keep the last name that worked.
  EXPECT_EQ(Open(), errors::kCreateFile);
  EXPECT_EQ(settings.fileName, "1B03140H.TXT");
  EXPECT_FALSE(output.file.IsOpen());
  EXPECT_EQ(drives.List("C:\\Data").size(), 11u);
}

TEST_F(OutputTest, EachRecordIsFinishedWithTheChosenTerminators) {
  const struct {
    std::uint8_t addReturn, addLineFeed;
    const char* file;
  } cases[] = {
      {0, 0, "abcdef"},
      {1, 0, "abc\rdef\r"},
      {0, 1, "abc\ndef\n"},
      {1, 1, "abc\r\ndef\r\n"},
  };
  for (const auto& c : cases) {
    settings.addReturn = c.addReturn;
    settings.addLineFeed = c.addLineFeed;
    // Each collection must complete, or its mark would make the next case append to these records
    // instead of replacing them.
    ASSERT_EQ(CollectCompleted({"abc", "def"}), 1);
    EXPECT_EQ(drives.ReadFile("C:\\Data\\out.txt"), c.file) << int(c.addReturn) << int(c.addLineFeed);
  }
}

TEST_F(OutputTest, RecordsAreWrittenByteForByte) {
  // The length is given because the record starts with a zero byte, where a plain C string would
  // end. The literal is split because e is a hex digit and would be read as part of the escape
  // before it.
  const std::string record("\x00\x80\xff\x1b" "end", 7);
  settings.addLineFeed = 0;
  // The empty record still gets its terminator, hence two returns in a row at the end.
  ASSERT_EQ(Collect({record, ""}), 1);
  EXPECT_EQ(drives.ReadFile("C:\\Data\\out.txt"), record + "\r\r");
}

TEST_F(OutputTest, ShortWriteIsAnError) {
  settings.saveMode = SaveMode::Append;
  ASSERT_EQ(Open(), 1);
  // Set after Open, so that only the write fails. The named object lasts until the test body ends,
  // before TearDown closes the file.
  const testsupport::FileSizeLimit full(0);  // a full disk
  EXPECT_EQ(Emit("abc"), errors::kWriteFile);
}

TEST_F(OutputTest, WritingWithoutAnOpenFileIsAnError) { EXPECT_EQ(Emit("abc"), errors::kWriteFile); }

// Adds recorded message boxes and a recorded viewer, so a test can answer the closing question and
// compare which files were shown.
class FinishOutputTest : public OutputTest {
 protected:
  FakeMessageBoxes boxes;
  FakeViewer shownFiles;
  WindowHandle owner = reinterpret_cast<WindowHandle>(0x77);
};

TEST_F(FinishOutputTest, OffersToShowTheRecordsReceived) {
  ASSERT_EQ(Collect({"a1", "b2", "c3"}), 1);
  boxes.answers = {kAnswerNo, kAnswerYes};
  // Answers are used in order: No to this finish, Yes to the next. The second one also finds the
  // mark already removed and must still work.
  Finish(owner, 3);
  EXPECT_TRUE(shownFiles.shown.empty());
  Finish(owner, 3);
  EXPECT_EQ(shownFiles.shown, std::vector<std::string>{"C:\\Data\\out.txt"});

  ASSERT_EQ(boxes.shown.size(), 2u);
  const MessageBoxRequest& box = boxes.shown[0];
  EXPECT_EQ(box.text, "Done : 3 records received.\nView the received data ?");
  EXPECT_EQ(box.caption, kProgramTitle);
  EXPECT_EQ(box.caption, "Tallyport  Ver 1.12");
  EXPECT_EQ(box.owner, owner);
  EXPECT_EQ(box.buttons, MessageButtons::YesNo);
  EXPECT_EQ(box.icon, MessageIcon::Question);
  EXPECT_EQ(drives.ReadFile("C:\\Data\\out.txt"), "a1\r\nb2\r\nc3\r\n");
}

TEST_F(FinishOutputTest, EmptyFileOfThisCollectionIsDeleted) {
  drives.WriteFile("C:\\Data\\out.txt", "earlier records\r\n");
  ASSERT_EQ(Collect({}), 1);  // Overwrite truncated it
  // The file is empty, so it is deleted, and a plain notice takes the place of the viewing
  // question.
  Finish(owner, 0);
  EXPECT_FALSE(drives.Exists("C:\\Data\\out.txt"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "No data received !!");
  EXPECT_EQ(boxes.shown[0].caption, "Tallyport  Ver 1.12");
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::Ok);
  EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Information);
}

TEST_F(FinishOutputTest, AppendKeepsAFileWithEarlierRecordsAndDeletesANewEmptyOne) {
  settings.saveMode = SaveMode::Append;
  // This also silences the notice that no data came. Both finishes below report 0 records, so
  // deletion depends on whether the file is empty, not on the count.
  settings.viewData = 0;
  drives.WriteFile("C:\\Data\\out.txt", "earlier records\r\n");
  ASSERT_EQ(Collect({}), 1);
  Finish(owner, 0);
  EXPECT_EQ(drives.ReadFile("C:\\Data\\out.txt"), "earlier records\r\n");

  settings.fileName = "new.txt";
  ASSERT_EQ(Collect({}), 1);
  // Append creates the file on opening even when no record follows; without this check the
  // deletion below would prove nothing.
  ASSERT_TRUE(drives.Exists("C:\\Data\\new.txt"));
  Finish(owner, 0);
  EXPECT_FALSE(drives.Exists("C:\\Data\\new.txt"));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FinishOutputTest, NoQuestionWhileKeptOnlineOrWithViewDataOff) {
  ASSERT_EQ(Collect({"a1"}), 1);
  // Each setting is tried alone, with the other left at the value that would allow the question.
  settings.keepOnline = 1;
  Finish(owner, 1);
  settings.keepOnline = 0;
  settings.viewData = 0;
  Finish(owner, 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(shownFiles.shown.empty());
  EXPECT_TRUE(drives.Exists("C:\\Data\\out.txt"));
}

TEST_F(FinishOutputTest, KeyboardEmulationHasNoFileToShowOrDelete) {
  // Finishing in Append would delete an empty file like this one; here the mode alone must keep
  // it.
  drives.WriteFile("C:\\Data\\out.txt", "");
  settings.saveMode = SaveMode::KeyboardEmulation;
  Finish(owner, 0);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(drives.Exists("C:\\Data\\out.txt"));
}

// Inside the quotes, blanks and an ampersand stay part of the path, so the viewer gets one
// argument. A path that quoting cannot hold yields no command line.
TEST(ViewerCommandLine, QuotesTheProgramAndThePathAsOneArgumentEach) {
  const std::string notepad = "C:\\Windows\\system32\\notepad.exe";
  EXPECT_EQ(ViewerCommandLine(notepad, "C:\\My Data\\out.txt"),
            "\"C:\\Windows\\system32\\notepad.exe\" \"C:\\My Data\\out.txt\"");
  EXPECT_EQ(ViewerCommandLine(notepad, "C:\\Data\\a.txt & calc.exe"),
            "\"C:\\Windows\\system32\\notepad.exe\" \"C:\\Data\\a.txt & calc.exe\"");
  // A quote or a trailing backslash would end the argument early.
  EXPECT_EQ(ViewerCommandLine(notepad, "C:\\Data\\a.txt\" /p \"b.txt"), "");
  EXPECT_EQ(ViewerCommandLine(notepad, "C:\\Data\\"), "");
  EXPECT_EQ(ViewerCommandLine(notepad, ""), "");
}

class ChooseOutputFileTest : public OutputTest {
 protected:
  // With no choice set, the dialog acts as if cancelled; requests keeps what it was asked to show.
  FakeSaveAsDialog dialog;
  WindowHandle owner = reinterpret_cast<WindowHandle>(0x55);
};

// The initial file is the directory and name joined, with no second backslash after a root such as
// C:\. A directory that is missing or empty is replaced by the current one, but only for the
// dialog: the caller's strings change only when a file is chosen.
TEST_F(ChooseOutputFileTest, DialogStartsAtTheDirectoryWithTheFileName) {
  const struct {
    std::string directory, fileName, initialDirectory, initialFile;
  } cases[] = {
      {"C:\\Data", "out.txt", "C:\\Data", "C:\\Data\\out.txt"},
      {"C:\\", "out.txt", "C:\\", "C:\\out.txt"},
      {"C:\\Data", "", "C:\\Data", ""},
      {"C:\\Missing", "out.txt", "C:\\Tallyport", "C:\\Tallyport\\out.txt"},
      {"", "out.txt", "C:\\Tallyport", "C:\\Tallyport\\out.txt"},
  };
  drives.MakeDirectory("C:\\Tallyport");
  ChangeCurrentDirectory("C:\\Tallyport");
  for (const auto& c : cases) {
    dialog.requests.clear();
    std::string directory = c.directory, fileName = c.fileName;
    EXPECT_EQ(ChooseOutputFile(owner, directory, fileName), 0);
    ASSERT_EQ(dialog.requests.size(), 1u);
    EXPECT_EQ(dialog.requests[0].owner, owner);
    EXPECT_EQ(dialog.requests[0].initialDirectory, c.initialDirectory) << c.directory;
    EXPECT_EQ(dialog.requests[0].initialFile, c.initialFile) << c.directory;
    EXPECT_EQ(directory, c.directory);  // cancelled: both unchanged
    EXPECT_EQ(fileName, c.fileName);
  }
}

// The path is split at its last backslash. A root keeps that backslash, since C: alone would mean
// the current directory of the drive, while a deeper directory loses it. The Day 1 folder is not
// on the drive, so the split must work on the text alone.
TEST_F(ChooseOutputFileTest, ChosenPathIsSplitIntoDirectoryAndFileName) {
  const struct {
    std::string chosen, directory, fileName;
  } cases[] = {
      {"C:\\log.txt", "C:\\", "log.txt"},
      {"C:\\Data\\Day 1\\records.TXT", "C:\\Data\\Day 1", "records.TXT"},
  };
  for (const auto& c : cases) {
    dialog.choice = c.chosen;
    std::string directory = "C:\\Data", fileName = "out.txt";
    EXPECT_EQ(ChooseOutputFile(owner, directory, fileName), 1);
    EXPECT_EQ(directory, c.directory);
    EXPECT_EQ(fileName, c.fileName);
  }
}

}  // namespace
