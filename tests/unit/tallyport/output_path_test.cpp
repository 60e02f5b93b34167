// The check of the output directory and file name before a collection and on
// the settings dialog's OK.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "errors.h"
#include "files.h"
#include "message_box.h"
#include "output_path.h"
#include "settings.h"
#include "tallyport_fakes.h"

namespace {

using testsupport::DriveFolder;
using testsupport::FakeMessageBoxes;

// Runs CheckOutputPath over tables of names, directories and save modes, with drives and message
// boxes supplied by the fixture. The check returns 1 to accept and 0 to refuse, and may rewrite
// the name and directory handed to it, so the tests compare both the result and what is left in
// the strings. A missing directory leads to a Yes/No question, whose answer a test must put in
// boxes.answers before the call. The fixture enters C:\Tallyport first, because relative
// directories resolve from there.
WindowHandle const kOwner = reinterpret_cast<WindowHandle>(0x1234);

class CheckOutputPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.MakeDirectory("C:\\Tallyport");
    drives.MakeDirectory("C:\\Data");
    // A fatal failure in SetUp keeps the test body from running, so the relative-path cases cannot
    // resolve from some other directory.
    ASSERT_TRUE(ChangeCurrentDirectory("C:\\Tallyport"));
  }
  DriveFolder drives;
  FakeMessageBoxes boxes;
  CollectorSettings settings;
};

struct NameCase {
  std::string given;
  // 1 when the name is accepted, 0 when it is refused; a refused name must come back exactly as
  // given, without a .txt added.
  int result;
  std::string settled;  // the name as the check leaves it
};

// A name without an extension gains .txt, and a longer extension that starts with txt, in either
// case, is cut to those three letters: data.TXT1 becomes data.TXT. Device names are matched on the
// part before the first dot, which is why prn.tar.gz is refused but data.nul passes. The match
// must be whole, so COM10 and null pass.
TEST_F(CheckOutputPathTest, FileNameTable) {
  const NameCase cases[] = {
      {"data", 1, "data.txt"},
      {"data.TXT1", 1, "data.TXT"},
      {"report.txtold", 1, "report.txt"},
      {"a.b.tXt", 1, "a.b.tXt"},
      {"data.csv", 1, "data.csv"},
      {"data.tx", 1, "data.tx"},
      {"txt.csv", 1, "txt.csv"},
      {"my data 2.txt", 1, "my data 2.txt"},
      {"a\\b.txt", 0, "a\\b.txt"},
      {"a\"b.txt", 0, "a\"b.txt"},
      {"a/b.txt", 0, "a/b.txt"},
      {"a*b.txt", 0, "a*b.txt"},
      {"a:b.txt", 0, "a:b.txt"},
      {"a?b.txt", 0, "a?b.txt"},
      {"a<b.txt", 0, "a<b.txt"},
      {"a>b.txt", 0, "a>b.txt"},
      {"a|b", 0, "a|b"},
      {"a\rb.txt", 0, "a\rb.txt"},
      {"a\tb.txt", 0, "a\tb.txt"},
      {"\x1f.txt", 0, "\x1f.txt"},
      // Devices, whatever the case and the extension, and what Windows
      // would cut down to one: it drops a name's trailing dots and blanks.
      {"NUL", 0, "NUL"},
      {"nul.txt", 0, "nul.txt"},
      {"Con.log", 0, "Con.log"},
      {"prn.tar.gz", 0, "prn.tar.gz"},
      {"aUx", 0, "aUx"},
      {"com1.txt", 0, "com1.txt"},
      {"COM0", 0, "COM0"},
      {"lpt9.csv", 0, "lpt9.csv"},
      {"COM\xB9.txt", 0, "COM\xB9.txt"},  // the superscript one of Windows-1252
      {"CONOUT$", 0, "CONOUT$"},
      {"nul .txt", 0, "nul .txt"},
      {"data.", 0, "data."},
      {"data.txt ", 0, "data.txt "},
      {"data ", 0, "data "},
      // Names that only look like one.
      {"COM10.txt", 1, "COM10.txt"},
      {"null.txt", 1, "null.txt"},
      {"console", 1, "console.txt"},
      {"LPT.txt", 1, "LPT.txt"},
      {"my nul.txt", 1, "my nul.txt"},
      {"data.nul", 1, "data.nul"},
      {" nul.txt", 1, " nul.txt"},
  };
  for (const NameCase& c : cases) {
    std::string directory = "C:\\Data";
    std::string name = c.given;
    EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, &name), c.result) << c.given;
    EXPECT_EQ(name, c.settled) << c.given;
    EXPECT_EQ(directory, "C:\\Data") << c.given;
  }
  // With C:\Data present, bad names are refused by the result alone, without a box.
  EXPECT_TRUE(boxes.shown.empty());
}

// AutoFileName accepts both a null pointer and an empty string, since the name is made later. The
// other modes tested refuse them, and an empty name must not become a bare .txt on the way.
TEST_F(CheckOutputPathTest, NameIsRequiredExceptForGeneratedNames) {
  struct {
    SaveMode mode;
    bool absent;
    int result;
  } const cases[] = {
      {SaveMode::Overwrite, true, 0},    {SaveMode::Overwrite, false, 0},   {SaveMode::Append, false, 0},
      {SaveMode::AutoAppend, true, 0},   {SaveMode::AutoFileName, true, 1}, {SaveMode::AutoFileName, false, 1},
  };
  for (const auto& c : cases) {
    settings.saveMode = c.mode;
    std::string directory = "C:\\Data", name;
    EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, c.absent ? nullptr : &name), c.result)
        << "mode " << int(c.mode) << (c.absent ? " without name" : " with an empty name");
    EXPECT_EQ(name, "");
  }
}

TEST_F(CheckOutputPathTest, GeneratedNamesStillNeedAUsableDirectory) {
  settings.saveMode = SaveMode::AutoFileName;
  // Two levels are missing, so even Yes cannot create the directory.
  std::string directory = "C:\\Missing\\Deeper";
  boxes.answers = {kAnswerYes};
  EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, nullptr), 0);
}

// Directory, backslash and name together hold at most 260 characters; in
// Overwrite, with ".incomplete" too, the name of the mark beside the file.
TEST_F(CheckOutputPathTest, WholePathOfAtMost260Characters) {
  const std::string directory = "C:\\" + std::string(200, 'd');  // 203 characters
  drives.MakeDirectory(directory);
  const struct {
    SaveMode mode;
    std::string name;
    int result;
  } cases[] = {
      {SaveMode::Append, std::string(52, 'n') + ".csv", 1},  // 203 + 1 + 56 = 260
      {SaveMode::Append, std::string(53, 'n') + ".csv", 0},
      {SaveMode::AutoAppend, std::string(52, 'n'), 1},  // gains ".txt" first: 260
      {SaveMode::AutoAppend, std::string(53, 'n'), 0},
      {SaveMode::Overwrite, std::string(41, 'n') + ".csv", 1},  // 203 + 1 + 45 + 11 = 260
      {SaveMode::Overwrite, std::string(42, 'n') + ".csv", 0},
  };
  for (const auto& c : cases) {
    settings.saveMode = c.mode;
    // Fresh copies, as AutoAppend lengthens the name: 53 characters become 57 with .txt, and 203 +
    // 1 + 57 = 261 is one too many.
    std::string d = directory, name = c.name;
    EXPECT_EQ(CheckOutputPath(kOwner, settings, d, &name), c.result)
        << name.size() << " characters after the check, mode " << int(c.mode);
  }
}

// A directory for generated names leaves room for one: 12 characters.
TEST_F(CheckOutputPathTest, GeneratedNamesNeedRoomInThePath) {
  settings.saveMode = SaveMode::AutoFileName;
  const struct {
    std::size_t length;
    int result;
  } cases[] = {{247, 1}, {248, 0}};  // 247 + 1 + 12 = 260
  for (const auto& c : cases) {
    // The drive prefix takes 3 characters, so 247 means 244 letters. A directory of 248 gives 248
    // + 1 + 12 = 261, over the limit.
    std::string directory = "C:\\" + std::string(c.length - 3, 'd');
    drives.MakeDirectory(directory);
    EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, nullptr), c.result) << c.length << " characters";
  }
}

// From C:\Tallyport, ..\Data is the existing C:\Data, so no question appears. The string stays
// relative, unlike that of a directory the check creates.
TEST_F(CheckOutputPathTest, ExistingDirectoryIsTakenAsWrittenAndTheCurrentOneKept) {
  std::string directory = "..\\Data", name = "out.txt";
  EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, &name), 1);
  EXPECT_EQ(directory, "..\\Data");
  EXPECT_EQ(CurrentDirectory(), "C:\\Tallyport");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CheckOutputPathTest, MissingDirectoryIsCreatedOnYesAndNamedByItsFullPath) {
  boxes.answers = {kAnswerYes};
  // New is relative to C:\Tallyport. Returned as a full path, it still means the same place if the
  // current directory changes later.
  std::string directory = "New", name = "out";
  EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, &name), 1);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].owner, kOwner);
  EXPECT_EQ(boxes.shown[0].text, "Path is inexistent !!\rDo you want to create a new directory?");
  EXPECT_EQ(boxes.shown[0].caption, "Warring");
  EXPECT_EQ(boxes.shown[0].buttons, MessageButtons::YesNo);
  EXPECT_TRUE(drives.Exists("C:\\Tallyport\\New"));
  EXPECT_EQ(directory, "C:\\Tallyport\\New");
  EXPECT_EQ(name, "out.txt");
  EXPECT_EQ(CurrentDirectory(), "C:\\Tallyport");
}

TEST_F(CheckOutputPathTest, MissingDirectoryRefusedOrTooDeepFails) {
  const struct {
    const char* directory;
    int answer;
  } cases[] = {
      {"C:\\Data\\New", kAnswerNo},
      {"C:\\Data\\New\\Deeper", kAnswerYes},  // its parent is missing too: one level only
  };
  for (const auto& c : cases) {
    // One fixture serves both cases, so the record of boxes is emptied to count one question per
    // case.
    boxes.shown.clear();
    boxes.answers = {c.answer};
    std::string directory = c.directory, name = "out.txt";
    EXPECT_EQ(CheckOutputPath(kOwner, settings, directory, &name), 0) << c.directory;
    EXPECT_EQ(boxes.shown.size(), 1u) << c.directory;
    EXPECT_EQ(directory, c.directory);
    // For the deeper path this also catches a parent created on the way to the failure.
    EXPECT_FALSE(drives.Exists("C:\\Data\\New")) << c.directory;
    EXPECT_EQ(CurrentDirectory(), "C:\\Tallyport");
  }
}

}  // namespace
