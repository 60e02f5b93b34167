// The journal's lines as a spreadsheet reads them, byte for byte, and the
// file it appends them to.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "journal.h"

namespace {

namespace fs = std::filesystem;

// One cell as given and as it must stand in the file. Both are plain bytes, so \xe9 has to pass
// through unchanged and without quotes.
struct FieldCase {
  const char* text;
  const char* written;
};

// What a spreadsheet writes for these cells when it saves as CSV with ';':
// a cell is quoted only when it holds the separator, a quote or a line end.
const FieldCase kFields[] = {
    {"", ""},
    {"F-2026-001", "F-2026-001"},
    {"12,50", "12,50"},
    {"caf\xe9 & th\xe9", "caf\xe9 & th\xe9"},
    {"a;b", "\"a;b\""},
    {"dit \"oui\"", "\"dit \"\"oui\"\"\""},
    {"\"", "\"\"\"\""},
    {";\";", "\";\"\";\""},
    {"deux\r\nlignes", "\"deux\r\nlignes\""},
};

// A quoted cell gets a quote at each end and has its inner quotes doubled, so the 9 characters of
// dit "oui" become 13. A comma is no reason to quote, which keeps 12,50 as it is.
TEST(JournalLine, FieldsAreQuotedOnlyWhenTheyHoldTheSeparatorAQuoteOrALineEnd) {
  for (const FieldCase& c : kFields) EXPECT_EQ(journal::Field(c.text), c.written) << c.text;
}

// Each field is quoted by itself before the joining, so a semicolon inside a cell cannot be taken
// for a separator. The empty fourth field shows as two semicolons in a row.
TEST(JournalLine, FieldsAreJoinedBySemicolonsAndTheLineEndsWithCrLf) {
  EXPECT_EQ(journal::Line({"2026-12-18 10:02:03", "a;b", "dit \"oui\"", "", "12,50"}),
            "2026-12-18 10:02:03;\"a;b\";\"dit \"\"oui\"\"\";;12,50\r\n");
  EXPECT_EQ(journal::Line({""}), "\r\n");
}

// The month is padded to two digits, so names with the same prefix sort by date.
TEST(JournalLine, OneFilePerMonth) {
  EXPECT_EQ(journal::FileName("paiement-journal", 2026, 3), "paiement-journal-2026-03.csv");
  EXPECT_EQ(journal::FileName("Tallyport-journal", 2027, 12), "Tallyport-journal-2027-12.csv");
}

TEST(JournalLine, DatesAreDayMonthYearAsAFrenchSpreadsheetReadsThem) {
  EXPECT_EQ(journal::Date(2026, 3, 7, 9, 5, 1), "07/03/2026 09:05:01");
  EXPECT_EQ(journal::Date(2026, 12, 31, 23, 59, 59), "31/12/2026 23:59:59");
}

class JournalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X in place, so the pattern has to be a writable string, and the
    // folder's name is known only after the call.
    std::string pattern = (fs::temp_directory_path() / "journal-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Binary mode keeps CR LF as written. A file that cannot be opened reads as empty text.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(JournalFile, TheHeaderComesOnceWhenTheFileIsMadeAndLinesAreAppended) {
  const std::string path = Path("j.csv");
  ASSERT_TRUE(journal::Append(path, "h\r\n", "1\r\n"));
  ASSERT_TRUE(journal::Append(path, "h\r\n", "2\r\n"));
  EXPECT_EQ(Read(path), "h\r\n1\r\n2\r\n");
}

// The header already there differs from the one passed in, and it stays: an existing file with
// content gets the new line only.
TEST_F(JournalFile, WhatIsThereAlreadyIsKept) {
  const std::string path = Path("j.csv");
  std::ofstream(path, std::ios::binary) << "old header\r\nold line\r\n";
  ASSERT_TRUE(journal::Append(path, "h\r\n", "new\r\n"));
  EXPECT_EQ(Read(path), "old header\r\nold line\r\nnew\r\n");
}

// A folder under the file's name and a missing parent folder both give false, and the missing
// parent is not created.
TEST_F(JournalFile, AFileThatCannotBeWrittenIsSaid) {
  fs::create_directory(Path("folder.csv"));
  EXPECT_FALSE(journal::Append(Path("folder.csv"), "h\r\n", "1\r\n"));
  EXPECT_FALSE(journal::Append(Path("absent/j.csv"), "h\r\n", "1\r\n"));
  EXPECT_FALSE(fs::exists(Path("absent")));
}

// Each thread writes lines of one letter, so text mixed from two writers shows as a wrong length
// or as a second letter in a line.
TEST_F(JournalFile, LinesOfSeveralWritersAtOnceStayWhole) {
  const std::string path = Path("j.csv");
  constexpr int kWriters = 4, kLines = 200;
  const std::string header = "header\r\n";
  std::vector<std::thread> writers;
  // The writer's number is captured by value because the loop changes it while threads run. The
  // path and header are captured by reference, which holds because both outlive the joins below.
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      const std::string line = journal::Line({std::string(100, static_cast<char>('a' + w))});
      // ASSERT leaves only this lambda, so a failed append ends this writer and the total below
      // falls short.
      for (int i = 0; i < kLines; ++i) ASSERT_TRUE(journal::Append(path, header, line));
    });
  for (std::thread& t : writers) t.join();
  std::istringstream text(Read(path));
  std::string line;
  ASSERT_TRUE(std::getline(text, line));
  // getline removes the LF but leaves the CR, which is why a line of 100 letters measures 101
  // below.
  EXPECT_EQ(line, "header\r");
  int count = 0;
  while (std::getline(text, line)) {
    ++count;
    // The length is asserted first, so line[0] exists in the next check. A second header would
    // fail here too, with its 7 characters.
    ASSERT_EQ(line.size(), 101u);
    EXPECT_EQ(line, std::string(100, line[0]) + "\r");
  }
  // 4 writers with 200 lines each must give 800, so no append was lost or overwritten by another.
  EXPECT_EQ(count, kWriters * kLines);
}

// Asking for more than the 10 bytes present gives them all, and a missing file gives empty text
// instead of a failure.
TEST_F(JournalFile, TheTailIsTheLastBytesOrTheWholeFile) {
  const std::string path = Path("j.csv");
  std::ofstream(path, std::ios::binary) << "0123456789";
  EXPECT_EQ(journal::Tail(path, 4), "6789");
  EXPECT_EQ(journal::Tail(path, 100), "0123456789");
  EXPECT_EQ(journal::Tail(Path("absent.csv"), 4), "");
}

}  // namespace
