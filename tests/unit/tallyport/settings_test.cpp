// The settings record: reading the settings text from the file and the
// command line, writing it back, and turning the path field into directory
// and file name.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files.h"
#include "settings.h"
#include "tallyport_fakes.h"

// This overload stays outside the unnamed namespace because googletest finds PrintTo by
// argument-dependent lookup, in the namespace of CollectorSettings. Token, directory and file name
// are printed separately since FormatSettingsText builds its path line from directory and file
// name, so a wrong token would not show in that text.
void PrintTo(const CollectorSettings& s, std::ostream* out) {
  *out << "path token \"" << s.pathToken << "\", directory \"" << s.directory << "\", file \"" << s.fileName
       << "\", fromCommandLine " << int(s.fromCommandLine) << ", as written:\n"
       << FormatSettingsText(s);
}

namespace {

using testsupport::DriveFolder;

CollectorSettings FileDefaults() { return CollectorSettings{}; }

// ParseSettingsText learns the source of a text from the record alone, so fromCommandLine has to
// be set before parsing; it decides whether a comma or a CR ends the path.
CollectorSettings CommandLineDefaults() {
  CollectorSettings s;
  s.viewData = 0;
  s.alwaysShowDialog = 0;
  s.fromCommandLine = 1;
  return s;
}

// Defaults changed by `edit`.
CollectorSettings With(CollectorSettings s, const std::function<void(CollectorSettings&)>& edit) {
  edit(s);
  return s;
}

class SettingsTest : public ::testing::Test {
 protected:
  // Relative and empty paths in the tests resolve against the current directory, so C:\Tallyport
  // has to exist and be current before a test body runs. A failed ASSERT here keeps the body from
  // running at all.
  void SetUp() override {
    drives.MakeDirectory("C:\\Tallyport");
    ASSERT_TRUE(ChangeCurrentDirectory("C:\\Tallyport"));
  }
  DriveFolder drives;
  CollectorSettings settings;
};

// The expected value is a whole record, so a case also proves that the fields its text does not
// reach keep their defaults.
struct ParseCase {
  const char* name;
  bool fromCommandLine;
  std::string text;
  CollectorSettings expected;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

// Each number differs from what the defaults are written as (1 1 1 1 1 1 1 1 1 0 2 2), so a field
// that is skipped or read into its neighbour shows up. The constant has to stay above kParseCases,
// which is built from it during static initialization in order of definition.
const std::string kAllChanged = "C:\\Data\\out.txt\r\n2\r\n3\r\n4\r\n5\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n999\r\n0\r\n";

CollectorSettings AllChanged() {
  return With(FileDefaults(), [](CollectorSettings& s) {
    s.pathToken = "C:\\Data\\out.txt";
    s.interfaceType = InterfaceType::CradleIr;
    s.comPort = 3;
    // The text counts baud rates from 1 and the record from 0, so the written 4 becomes index 3.
    s.baudIndex = 3;
    s.saveMode = SaveMode::AutoAppend;
    s.addReturn = s.addLineFeed = s.showErrors = s.viewData = s.alwaysShowDialog = 0;
    s.keepOnline = 1;
    s.pollingTime = 999;
    s.charDelay = 0;
  });
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text. Without that step, replacing CR LF by three CR LF
  // would find its own output again and never end. An empty `from` would also loop forever.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// A text of 312 characters: a path of 301, then the fields 2, 3 and 4 on
// lines of their own. Only its first 309 characters count, which ends it
// before the 4.
const std::string kLongPath(301, 'p');
// 301 characters of path, 2 for its CR LF and 3 for each of the three number lines make 312. The 4
// is character 310, so a cut after 309 loses it, while the first 311 characters still hold it with
// its CR.
const std::string kText312 = kLongPath + "\r\n2\r\n3\r\n4\r\n";

// The path has to end with its separator, a CR in the file and a comma on the command line.
// Without it nothing is read, which is why LF-only text leaves even the path at its default.
// Separators in a row count as one, so there are no empty fields and later values move up. A value
// out of range still uses up its field. In the last case 258 line feeds, the 2 and its CR make 260
// characters, so the 3 after them is not reached.
const ParseCase kParseCases[] = {
    {"every field in a CR LF file", false, kAllChanged, AllChanged()},
    {"LF-only lines give no field", false, Replace(kAllChanged, "\r\n", "\n"), FileDefaults()},
    {"blank lines between numbers", false, Replace(kAllChanged, "\r\n", "\r\n\r\n\r\n"), AllChanged()},
    {"commas between numbers in the file", false, "C:\\Data\\out.txt\r\n2,3,,4\r\n5,0,0,0,0,0,1,999,0\r\n",
     AllChanged()},
    {"a comma belongs to the path in the file", false, "C:\\a,b\\out.txt\r\n2\r\n",
     With(FileDefaults(), [](auto& s) { s.pathToken = "C:\\a,b\\out.txt"; s.interfaceType = InterfaceType::CradleIr; })},
    {"only the path line", false, "C:\\Data\\out.txt\r",
     With(FileDefaults(), [](auto& s) { s.pathToken = "C:\\Data\\out.txt"; })},
    {"no separator after the path", false, "C:\\Data\\out.txt", FileDefaults()},
    {"empty text", false, "", FileDefaults()},
    {"blanks around the fields", false, "  C:\\My Data\\out.txt  \r\n 2 \r\n  17\r\n",
     With(FileDefaults(), [](auto& s) {
       // Blanks around the path go, the blank inside it stays.
       s.pathToken = "C:\\My Data\\out.txt";
       s.interfaceType = InterfaceType::CradleIr;
       s.comPort = 17;
     })},
    {"out-of-range values keep the defaults", false,
     "x\r\n0\r\n256\r\n6\r\n0\r\n2\r\n9\r\n-1\r\n1\r\n1\r\n1\r\n1000\r\n256\r\n",
     With(FileDefaults(), [](auto& s) { s.pathToken = "x"; s.keepOnline = 1; })},
    {"interface 5, port 0, save mode 6, polling 0", false, "x\r\n5\r\n0\r\n1\r\n6\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n0\r\n",
     With(FileDefaults(), [](auto& s) { s.pathToken = "x"; })},
    {"only the first digit of a one-digit field counts", false, "x\r\n24\r\n3x\r\n19\r\n1\r\n10\r\n",
     With(FileDefaults(), [](auto& s) {
       // 24 gives interface 2, 3x gives port 3, and 19 gives baud value 1, which is index 0. The
       // 10 in the first flag field counts as 1, its default, so it needs no line here.
       s.pathToken = "x";
       s.interfaceType = InterfaceType::CradleIr;
       s.comPort = 3;
       s.baudIndex = 0;
     })},
    {"letters read as 0: a delay of 0 is valid, a port of 0 is not", false,
     "x\r\n1\r\nabc\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n2\r\nabc\r\n",
     With(FileDefaults(), [](auto& s) { s.pathToken = "x"; s.charDelay = 0; })},
    // Ten digits and more: out of range, where a 32-bit long overflowed.
    {"numbers too large for 32 bits keep the defaults", false,
     "x\r\n1\r\n4294967299\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n99999999999\r\n21474836470\r\n",
     With(FileDefaults(), [](auto& s) { s.pathToken = "x"; })},
    {"fields after the twelfth are ignored", false, kAllChanged + "7\r\n8\r\n", AllChanged()},
    {"command line: path, interface, port", true, "C:\\Data\\out.txt,1,3",
     With(CommandLineDefaults(), [](auto& s) { s.pathToken = "C:\\Data\\out.txt"; s.comPort = 3; })},
    {"command line keeps quotation marks", true, "\"C:\\My Data\\out.txt\",1,3,,2",
     With(CommandLineDefaults(), [](auto& s) {
       s.pathToken = "\"C:\\My Data\\out.txt\"";
       s.comPort = 3;
       // The two commas before the 2 act as one separator, so the 2 lands in the baud field and
       // becomes index 1.
       s.baudIndex = 1;
     })},
    {"command line: a CR does not end the path", true, "C:\\x\r\n,4",
     With(CommandLineDefaults(), [](auto& s) { s.pathToken = "C:\\x\r\n"; s.interfaceType = InterfaceType::ModemCom; })},
    {"command line without a comma", true, "C:\\Data\\out.txt", CommandLineDefaults()},
    {"312 characters: only the first 309 count", false, kText312,
     With(FileDefaults(), [](auto& s) {
       // A path field longer than 261 characters is cut to 259, the same rule the TrimBlanks table
       // shows, so 301 characters leave 259. The numbers behind the path are still found, because
       // they are looked up after the full path and not after the shortened one.
       s.pathToken = kLongPath.substr(0, 259);
       s.interfaceType = InterfaceType::CradleIr;
       s.comPort = 3;
     })},
    {"311 characters are read whole", false, kText312.substr(0, 311),
     With(FileDefaults(), [](auto& s) {
       s.pathToken = kLongPath.substr(0, 259);
       s.interfaceType = InterfaceType::CradleIr;
       s.comPort = 3;
       // Unlike the 312-character text, this one keeps its 4, which becomes index 3.
       s.baudIndex = 3;
     })},
    {"at most 260 characters behind the path", false, "x\r" + std::string(258, '\n') + "2\r\n3\r\n",
     With(FileDefaults(), [](auto& s) { s.pathToken = "x"; s.interfaceType = InterfaceType::CradleIr; })},
};

class ParseSettingsTextTest : public SettingsTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseSettingsTextTest, FillsTheFieldsItReaches) {
  const ParseCase& c = GetParam();
  // ParseSettingsText changes the record in place and leaves alone what it cannot read, so the
  // starting record is part of each case.
  settings = c.fromCommandLine ? CommandLineDefaults() : FileDefaults();
  ParseSettingsText(settings, c.text);
  EXPECT_EQ(settings, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseSettingsTextTest, ::testing::ValuesIn(kParseCases));

// The path is only stored as a token here. Directory and file name stay at their defaults until
// SplitPathToken is called.
TEST_F(SettingsTest, CommandLineStartsFromItsOwnDefaults) {
  EXPECT_EQ(SettingsFromCommandLine("C:\\Data\\out.txt,1,3"), With(CommandLineDefaults(), [](auto& s) {
              s.pathToken = "C:\\Data\\out.txt";
              s.comPort = 3;
            }));
}

TEST_F(SettingsTest, MissingSettingsFileLeavesTheFileDefaults) {
  EXPECT_EQ(SettingsPathIn("C:\\Tallyport"), "C:\\Tallyport\\Tallyport.ini");
  settings = ReadSettingsFile(SettingsPathIn("C:\\Tallyport"));
  EXPECT_EQ(settings, FileDefaults());
  // The missing file leaves an empty token, which means the current directory and does not touch
  // the file name, here still empty.
  SplitPathToken(settings, settings.pathToken, true);
  EXPECT_EQ(settings.directory, "C:\\Tallyport");
  EXPECT_EQ(settings.fileName, "");
}

TEST_F(SettingsTest, SettingsFileIsReadFromBesideTheProgram) {
  drives.WriteFile("C:\\Tallyport\\Tallyport.ini", kAllChanged);
  // With another directory current, the read succeeds only if the full path is used as given.
  ChangeCurrentDirectory("C:\\");
  EXPECT_EQ(ReadSettingsFile("C:\\Tallyport\\Tallyport.ini"), AllChanged());
}

TEST_F(SettingsTest, ReadingStopsAtAZeroByte) {
  using namespace std::string_literals;
  // The s suffix keeps the characters behind the zero byte; a plain literal would end there when
  // converted to a string. The 3 counts without a separator, as the zero byte ends the text, and
  // the 4 behind it would have given baud index 3.
  drives.WriteFile("C:\\Tallyport\\Tallyport.ini", "C:\\x\r\n2\r\n3\0\r\n4\r\n"s);
  settings = ReadSettingsFile("C:\\Tallyport\\Tallyport.ini");
  EXPECT_EQ(settings.interfaceType, InterfaceType::CradleIr);
  EXPECT_EQ(settings.comPort, 3);
  EXPECT_EQ(settings.baudIndex, 0);
}

TEST_F(SettingsTest, WrittenTextForTheDefaultsWithAFile) {
  // The path token stays empty, so the path line in the result can come only from the directory
  // and the file name.
  CollectorSettings s;
  s.directory = "C:\\Data";
  s.fileName = "out.txt";
  EXPECT_EQ(FormatSettingsText(s),
            "C:\\Data\\out.txt\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n2\r\n2\r\n");
}

TEST_F(SettingsTest, AFileInADriveRootIsWrittenWithOneBackslash) {
  CollectorSettings s;
  s.directory = "C:\\";
  // Three characters of root plus 257 of name make 260, just under the 261 at which a field is
  // still kept whole, so the name survives the round trip below.
  s.fileName = std::string(257, 'x');  // the longest the 260 characters allow
  const std::string text = FormatSettingsText(s);
  EXPECT_EQ(text.substr(0, text.find('\r')), "C:\\" + s.fileName);
  SaveSettings("C:\\Tallyport\\Tallyport.ini", text);
  settings = ReadSettingsFile("C:\\Tallyport\\Tallyport.ini");
  SplitPathToken(settings, settings.pathToken, true);
  EXPECT_EQ(settings.directory, "C:\\");
  EXPECT_EQ(settings.fileName, s.fileName);
}

// With automatic file names the path line is the directory alone, and the file name in the record
// is left out. The unequal numbers pin the order: viewData is the 0 among the flags, followed by
// alwaysShowDialog and keepOnline. An empty directory still gives its line, so the text begins
// with CR LF.
TEST_F(SettingsTest, WrittenTextWithTheDirectoryOnly) {
  CollectorSettings s;
  s.directory = "C:\\";
  s.fileName = "ignored.txt";
  s.saveMode = SaveMode::AutoFileName;
  s.interfaceType = InterfaceType::ModemCom;
  s.comPort = 255;
  s.baudIndex = 4;
  s.keepOnline = 1;
  s.viewData = 0;
  s.pollingTime = 999;
  s.charDelay = 0;
  EXPECT_EQ(FormatSettingsText(s), "C:\\\r\n4\r\n255\r\n5\r\n4\r\n1\r\n1\r\n1\r\n0\r\n1\r\n1\r\n999\r\n0\r\n");
  s.saveMode = SaveMode::KeyboardEmulation;
  s.directory = "";
  EXPECT_EQ(FormatSettingsText(s), "\r\n4\r\n255\r\n5\r\n3\r\n1\r\n1\r\n1\r\n0\r\n1\r\n1\r\n999\r\n0\r\n");
}

// What the settings dialog saves is what the next start reads.
TEST_F(SettingsTest, SavedSettingsReadBackUnchanged) {
  for (const SaveMode mode : {SaveMode::Overwrite, SaveMode::Append, SaveMode::AutoFileName, SaveMode::AutoAppend}) {
    CollectorSettings saved = AllChanged();
    saved.saveMode = mode;
    saved.directory = "C:\\My Data";
    // The comma and the blank show that both survive in a file, where only a CR ends the path.
    // With automatic file names the name is not written, so it must be empty for the records to
    // match.
    saved.fileName = mode == SaveMode::AutoFileName ? "" : "out, old.txt";
    const std::string settingsPath = "C:\\Tallyport\\Tallyport.ini";
    SaveSettings(settingsPath, FormatSettingsText(saved));
    EXPECT_EQ(drives.ReadFile(settingsPath), FormatSettingsText(saved));

    settings = ReadSettingsFile(settingsPath);
    // The flag must follow the save mode. Passing true for a directory-only path would take "My
    // Data" for the file name.
    SplitPathToken(settings, settings.pathToken, mode != SaveMode::AutoFileName);
    // The saved record still carries the token from AllChanged, which the written text does not
    // use. It is brought into line so that the comparison covers the remaining fields.
    saved.pathToken = settings.pathToken;
    EXPECT_EQ(settings, saved) << "save mode " << int(mode);
  }
}

TEST_F(SettingsTest, SavingReplacesTheWholeFileAndIgnoresFailure) {
  // The old content is longer than the new, so any of it left behind the "abc" would show.
  drives.WriteFile("C:\\Tallyport\\Tallyport.ini", std::string(400, 'x'));
  SaveSettings("C:\\Tallyport\\Tallyport.ini", "abc");
  EXPECT_EQ(drives.ReadFile("C:\\Tallyport\\Tallyport.ini"), "abc");

  // SaveSettings hands nothing back to check. A missing directory is neither reported nor created.
  SaveSettings("C:\\Missing\\Tallyport.ini", "abc");
  EXPECT_FALSE(drives.Exists("C:\\Missing\\Tallyport.ini"));
}

TEST(TrimBlanks, Table) {
  // Length is checked before blanks are removed: up to the limit a text is kept whole, above it
  // only limit minus 2 characters remain, so 262 give 259. The text of 302 characters is cut first
  // and then trimmed to "ab". A text of blanks alone keeps one of them, and only an empty text
  // stays empty.
  const struct {
    std::string source;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"", 261, ""},
      {"abc", 261, "abc"},
      {"  a b  ", 261, "a b"},
      {" ", 261, " "},
      {"    ", 261, " "},
      {"\tx\t", 261, "\tx\t"},  // only the space counts as blank
      {std::string(261, 'x'), 261, std::string(261, 'x')},
      {std::string(262, 'x'), 261, std::string(259, 'x')},
      {"ab" + std::string(300, ' '), 261, "ab"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TrimBlanks(c.source, c.limit), c.expected) << "source \"" << c.source << "\"";
  }
}

struct DirectoryCase {
  std::string current;
  std::string text;
  std::string expected;
};

TEST_F(SettingsTest, NormalizeDirectoryTextTable) {
  drives.MakeDirectory("C:\\Data\\Sub");
  const DirectoryCase cases[] = {
      {"C:\\Data\\Sub", "\\\\", "C:\\Data"},
      {"C:\\Data", "\\\\", "C:\\Data"},  // never up to the root
      {"C:\\", "\\\\", "C:\\"},
      {"C:\\Data\\Sub", ".\\", "C:\\Data\\Sub"},
      {"C:\\Data\\Sub", "\\", "C:\\"},
      {"C:\\", "C:\\Data\\", "C:\\Data"},
      {"C:\\", "C:\\", "C:\\"},
      {"C:\\", "Data", "Data"},
      {"C:\\", ".", "."},
      {"C:\\", "", ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ChangeCurrentDirectory(c.current));
    EXPECT_EQ(NormalizeDirectoryText(c.text), c.expected) << "\"" << c.text << "\" in " << c.current;
  }
}

struct SplitCase {
  std::string token;
  bool withFileName;
  std::string directory;
  std::string fileName;
};

TEST_F(SettingsTest, SplitPathTokenTable) {
  const SplitCase cases[] = {
      {"out.txt", true, "C:\\Tallyport", "out.txt"},
      {"C:\\out.txt", true, "C:\\", "out.txt"},
      {"C:\\Data\\", true, "C:\\Data", ""},
      {"C:\\Data\\out.txt", true, "C:\\Data", "out.txt"},
      {"Data\\out.txt", true, "Data", "out.txt"},
      {"", true, "C:\\Tallyport", "old.txt"},
      {"C:\\Data\\", false, "C:\\Data", "old.txt"},
      {"C:\\Data", false, "C:\\Data", "old.txt"},
      {"C:\\", false, "C:\\", "old.txt"},
      {"Data", false, "Data", "old.txt"},
      {".\\", false, "C:\\Tallyport", "old.txt"},
      {"\\", false, "C:\\", "old.txt"},
      {"\\\\", false, "C:\\Tallyport", "old.txt"},
      {"", false, "C:\\Tallyport", "old.txt"},
      // Every trailing backslash goes, so the written path reads back the same.
      {"C:\\Data\\\\", false, "C:\\Data", "old.txt"},
      {"C:\\Data\\\\out.txt", true, "C:\\Data", "out.txt"},
      {"C:\\\\", false, "C:\\", "old.txt"},
      {"C:\\Data \\ \\", false, "C:\\Data", "old.txt"},
      {"C:\\Data \\out.txt", true, "C:\\Data", "out.txt"},
      {"\\\\\\", false, "C:\\", "old.txt"},
  };
  for (const auto& c : cases) {
    // Both fields are set again for each row, so "old.txt" in the result means that the call left
    // the file name alone, as it does for an empty token.
    settings.directory = "C:\\Old";
    settings.fileName = "old.txt";
    SplitPathToken(settings, c.token, c.withFileName);
    EXPECT_EQ(settings.directory, c.directory) << "\"" << c.token << "\" with file name " << c.withFileName;
    EXPECT_EQ(settings.fileName, c.fileName) << "\"" << c.token << "\" with file name " << c.withFileName;
  }
}

}  // namespace
