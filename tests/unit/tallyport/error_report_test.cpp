// Error reporting: the message box of each code, the question of -106, and
// the error log that replaces the box for the errors of a running collection
// when messages are off.

#include <gtest/gtest.h>

#include "error_report.h"
#include "errors.h"
#include "files.h"
#include "tallyport_fakes.h"

namespace {

using testsupport::DriveFolder;
using testsupport::FakeClock;
using testsupport::FakeMessageBoxes;

// The clock reads this in tests that leave it alone. Log names are built from it, year to second,
// so it yields Err20111103140705.log. Tests that need separate files change just the second.
constexpr LocalTime kMoment{2011, 11, 3, 14, 7, 5};

// A test calls a reporting function with the destination settings, then looks at the two places an
// error can end up: the boxes recorded in the fake, and the files of the data directory. The fakes
// are not passed to the calls; they take effect by existing, so they have to live as long as the
// test.
class ReportErrorTest : public ::testing::Test {
 protected:
  // The directory has to exist beforehand: reporting does not create it, and a log for a missing
  // directory is dropped.
  void SetUp() override {
    to.directory = "C:\\Data";
    drives.MakeDirectory(to.directory);
  }
  ErrorReporting to;  // messages on
  DriveFolder drives;
  FakeMessageBoxes boxes;
  FakeClock clock{kMoment};
  // An arbitrary non-null value, there to be compared with the owner recorded in a box.
  WindowHandle owner = reinterpret_cast<WindowHandle>(0x1234);
};

// Code -106 is left out because it asks a question and returns the answer, where these return 0.
// The row of -211 expects a literal %d: this call has no record number to put there, unlike
// ReportSkippedRecord.
TEST_F(ReportErrorTest, EveryCodeShowsItsTextWithAWarning) {
  const struct {
    std::int32_t code;
    const char* text;
  } table[] = {
      {-1, "Invalid value!!"},
      {-101, "Failed to create the specific file!!"},
      {-102, "Failed to open the specific file!!"},
      {-103, "Failed to write data to the specific file!!"},
      {-104, "Invalid file name or path!!"},
      {-105, "Invalid directory!!"},
      {-108, "Cannot type into a program run as administrator!!"},
      {-201, "Failed to open the COM port!!"},
      {-202, "Unable to configure the IR device!!"},
      {-203, "Failed to initialize the COM port!"},
      {-204, "Failed to write the COM port!"},
      {-205, "Failed to open the COM port!!"},
      {-206, "Failed to create connection!!"},
      {-207, "Time out!!"},
      {-208, "There is no incoming call!!"},
      {-210, "Failed to read the COM port!"},
      {-211, "Record %d was lost: the terminal no longer had it!!"},
      {-301, "Failed to initialize line!"},
      {-302, "Failed to configure device!"},
      {-351, "Can't get the device ID!"},
      {-352, "Failed to create connection!!"},
  };
  for (const auto& row : table) {
    // Without this the boxes of earlier rows would add up and index 0 would still be the first
    // row's box.
    boxes.shown.clear();
    EXPECT_EQ(ReportError(owner, row.code, to), 0);
    // Has to be an ASSERT: the next line indexes the list, which must not be empty.
    ASSERT_EQ(boxes.shown.size(), 1u) << row.code;
    const MessageBoxRequest& box = boxes.shown[0];
    EXPECT_EQ(box.text, row.text) << row.code;
    EXPECT_EQ(box.caption, "Error Message");
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
    EXPECT_EQ(box.icon, MessageIcon::Warning);
  }
  // A shown error leaves no log behind; box and file are alternatives.
  EXPECT_EQ(drives.List("C:\\Data").size(), 0u);
}

TEST_F(ReportErrorTest, MissingDirectoryQuestionReturnsTheAnswer) {
  for (const int answer : {kAnswerYes, kAnswerNo}) {
    boxes.shown.clear();
    // Sets the reply the fake box gives; both replies are tried so that a fixed return value could
    // not pass.
    boxes.answers = {answer};
    EXPECT_EQ(ReportError(nullptr, errors::kCreateDirectoryQuestion, to), answer);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Path is inexistent !!\rDo you want to create a new directory?");
    EXPECT_EQ(boxes.shown[0].caption, "Warring");
    EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);
  }
}

TEST_F(ReportErrorTest, WithMessagesOffTheErrorsOfARunGoToTheirOwnLogFile) {
  to.showErrors = 0;
  const struct {
    std::int32_t code;
    int second;
    const char* text;
  } logged[] = {
      {errors::kWriteFile, 1, "Failed to write data to the specific file!!"},
      {errors::kWritePort, 2, "Failed to write the COM port!"},
      {errors::kTimeOut, 3, "Time out!!"},
      {errors::kReadPort, 4, "Failed to read the COM port!"},
      {errors::kTypingRefused, 5, "Cannot type into a program run as administrator!!"},
      {errors::kNotDiskFile, 6, "The specific file is not a file on a disk!!"},
  };
  for (const auto& row : logged) {
    // One second per row gives each error its own unsuffixed name, so a text can be tied to its
    // code. The name below ends in a fixed 0 plus this value, which limits it to one digit: second
    // 3 gives Err20111103140703.log.
    clock.now.second = row.second;
    EXPECT_EQ(ReportError(owner, row.code, to), 0);
    const std::string name = "C:\\Data\\Err2011110314070" + std::to_string(row.second) + ".log";
    EXPECT_EQ(drives.ReadFile(name), row.text) << name;
  }
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(drives.List("C:\\Data").size(), 6u);

  // Every other code is still shown.
  ReportError(owner, errors::kOpenPort, to);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Failed to open the COM port!!");
  // Still the six files from the loop: the shown error added none.
  EXPECT_EQ(drives.List("C:\\Data").size(), 6u);
}

// The record the run ended on while it was typed is named: for the user to
// remove what of it reached the window, or to see which one the window that
// came to the front kept from being typed.
TEST_F(ReportErrorTest, CutRecordIsShownOrLoggedWithItsNumber) {
  const struct {
    std::int32_t code;
    std::int32_t record;
    const char* text;
  } cases[] = {
      {errors::kRecordCut, 12, "Record 12 was only partly typed!!"},
      {errors::kFocusMoved, 3, "Record 3 was not typed: another window has the focus!!"},
  };
  for (const auto& c : cases) {
    // The previous pass left messages off, so they are switched on again here.
    to.showErrors = 1;
    boxes.shown.clear();
    ReportCutRecord(owner, c.code, c.record, to);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.text);
    EXPECT_EQ(boxes.shown[0].caption, "Error Message");
    EXPECT_EQ(boxes.shown[0].owner, owner);
    EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Warning);

    to.showErrors = 0;
    ReportCutRecord(owner, c.code, c.record, to);
    // The one box is from the call with messages on; the second call added none.
    EXPECT_EQ(boxes.shown.size(), 1u);
    const std::vector<std::string> logs = drives.List("C:\\Data");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(drives.ReadFile("C:\\Data\\" + logs[0]), c.text);
    // The clock stands still, so a log left here would push the next case to a suffixed name and
    // the count of one would fail.
    RemoveFile("C:\\Data\\" + logs[0]);
  }
}

// A record the terminal no longer had is named, shown or logged like the
// other errors of a run.
TEST_F(ReportErrorTest, SkippedRecordIsShownOrLoggedWithItsNumber) {
  ReportSkippedRecord(owner, 7, to);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Record 7 was lost: the terminal no longer had it!!");
  EXPECT_EQ(boxes.shown[0].caption, "Error Message");

  to.showErrors = 0;
  ReportSkippedRecord(owner, 7, to);
  // Still the box of the first call.
  EXPECT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140705.log"), "Record 7 was lost: the terminal no longer had it!!");
}

// The log of a time-out says how many records the run stored before it,
// which tells a lost end of the transfer from a terminal that fell silent;
// the message box keeps its text.
TEST_F(ReportErrorTest, TimeOutLogSaysHowManyRecordsWereStored) {
  const struct {
    std::uint8_t showErrors;
    std::int32_t records;
    int second;
    const char* logged;  // nullptr: shown
  } rows[] = {
      {1, 12, 1, nullptr},
      {0, 0, 2, "Time out!!"},
      {0, 12, 3, "Time out!! 12 records stored."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.second);
    boxes.shown.clear();
    // Gives each row its own log name, so the first row can check that its file is absent without
    // meeting another row's.
    clock.now.second = row.second;
    to.showErrors = row.showErrors;
    ReportTimeOut(owner, row.records, to);
    const std::string log = "C:\\Data\\Err2011110314070" + std::to_string(row.second) + ".log";
    if (row.logged) {
      EXPECT_TRUE(boxes.shown.empty());
      EXPECT_EQ(drives.ReadFile(log), row.logged);
    } else {
      EXPECT_FALSE(drives.Exists(log));
      ASSERT_EQ(boxes.shown.size(), 1u);
      EXPECT_EQ(boxes.shown[0].text, "Time out!!");
    }
  }
}

// Each logged error keeps its file: a later one of the same second takes the
// first free suffix.
TEST_F(ReportErrorTest, ErrorsOfTheSameSecondKeepALogEach) {
  to.showErrors = 0;
  // Occupies a suffix in the middle of the sequence. The four errors below then take the plain
  // name, _2, _4 and _5, and the text stored here must survive.
  drives.WriteFile("C:\\Data\\Err20111103140705_3.log", "earlier");
  ReportError(owner, errors::kWriteFile, to);
  ReportError(owner, errors::kTimeOut, to);
  ReportCutRecord(owner, errors::kRecordCut, 2, to);
  ReportError(owner, errors::kWritePort, to);
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140705.log"), "Failed to write data to the specific file!!");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140705_2.log"), "Time out!!");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140705_3.log"), "earlier");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140705_4.log"), "Record 2 was only partly typed!!");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140705_5.log"), "Failed to write the COM port!");
  // A new second starts again with the plain name; suffixes do not carry over. That makes six
  // files: five of second 05, the earlier one included, and this one.
  clock.now.second = 6;
  ReportError(owner, errors::kTimeOut, to);
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20111103140706.log"), "Time out!!");
  EXPECT_EQ(drives.List("C:\\Data").size(), 6u);
}

TEST_F(ReportErrorTest, LogNameIsTheLocalTimeWithTwoDigitFields) {
  // Every field but the year has one digit, so a missing zero would shorten the name.
  clock.now = {2009, 1, 2, 3, 4, 5};
  WriteErrorLog(to.directory, "x");
  EXPECT_EQ(drives.ReadFile("C:\\Data\\Err20090102030405.log"), "x");
}

TEST_F(ReportErrorTest, WithoutADirectoryTheLogLandsInTheDriveRoot) {
  to.showErrors = 0;
  to.directory = "";
  // Makes the current directory differ from the root. A bare file name would land in C:\Data; the
  // leading backslash kept before the name puts it in the root instead.
  ChangeCurrentDirectory("C:\\Data");
  ReportError(owner, errors::kTimeOut, to);
  EXPECT_EQ(drives.ReadFile("C:\\Err20111103140705.log"), "Time out!!");
}

TEST_F(ReportErrorTest, LogNameLongerThan260CharactersIsNotWritten) {
  // "\Err" + 14 digits + ".log" adds 22 characters to the directory.
  for (const std::size_t length : {238u, 239u}) {
    // "C:\" takes three of the characters. A directory of 238 gives a path of 238 + 22 = 260,
    // which is written; 239 gives 261, which is not.
    to.directory = "C:\\" + std::string(length - 3, 'd');
    drives.MakeDirectory(to.directory);
    WriteErrorLog(to.directory, "Time out!!");
    EXPECT_EQ(drives.List(to.directory).size(), length == 238u ? 1u : 0u) << length;
    // A second log of the same second would need a longer name.
    WriteErrorLog(to.directory, "Time out!!");
    // For 238 the suffix _2 would make 262 characters, so the second log is dropped and the first
    // stays alone.
    EXPECT_EQ(drives.List(to.directory).size(), length == 238u ? 1u : 0u) << length;
  }
}

TEST_F(ReportErrorTest, LogThatCannotBeCreatedIsDroppedSilently) {
  to.showErrors = 0;
  to.directory = "C:\\Missing";
  ReportError(owner, errors::kTimeOut, to);
  // A failed log does not fall back to a message box.
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(drives.Exists("C:\\Missing"));
}

// An unknown code still reaches the user, with the number in place of a text.
TEST_F(ReportErrorTest, CodeWithoutATextShowsItsNumber) {
  ReportError(owner, -999, to);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Error -999");
  EXPECT_EQ(boxes.shown[0].caption, "Error Message");
}

}  // namespace
