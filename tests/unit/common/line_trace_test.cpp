// The line trace: the text of a chunk and of a line's settings, the file's
// rotation at its limit, a file that cannot be opened or written, a trace
// that only appends to a file already there, and a mask that holds lines back
// until it has settled their bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "line_trace.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

TEST(LineTrace, AChunkIsTimeDirectionHexAndPrintableText) {
  struct Case {
    TraceTime at;
    bool sent;
    Bytes bytes;
    std::string line;
  };
  const Case cases[] = {
      {{2026, 12, 16, 12, 0, 1, 204}, true, {'R', 'E', 'A', 'D', 0x0D},
       "2026-12-16 12:00:01.204 tx 52 45 41 44 0D  READ.\r\n"},
      // Every field of the time is zero-padded.
      {{2026, 1, 2, 9, 5, 1, 4}, false, {'1', ';'}, "2026-01-02 09:05:01.004 rx 31 3B  1;\r\n"},
      // NUL and control bytes, DEL, high bytes and the ends of the printable range.
      {{2026, 12, 16, 12, 0, 1, 204}, false, {0x00, 0x02, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0xFF},
       "2026-12-16 12:00:01.204 rx 00 02 1F 20 7E 7F 80 E9 FF  ... ~....\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceChunkLine(c.at, c.sent, c.bytes.data(), c.bytes.size()), c.line);
}

TEST(LineTrace, SettingsAreRateDataBitsParityAndStopBits) {
  struct Case {
    std::uint32_t rate;
    int dataBits, parity, stopBits;
    const char* text;
  };
  const Case cases[] = {
      {1200, 7, 2, 0, "1200 7E1"}, {115200, 8, 0, 0, "115200 8N1"}, {9600, 8, 0, 2, "9600 8N2"},
      {9600, 7, 1, 2, "9600 7O2"}, {300, 5, 4, 1, "300 5S1.5"},   {19200, 8, 3, 0, "19200 8M1"},
      // What a driver may report beyond the DCB's values.
      {9600, 8, 5, 3, "9600 8??"}, {9600, 8, -1, -1, "9600 8??"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceSettingsText(c.rate, c.dataBits, c.parity, c.stopBits), c.text);
}

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "line-trace.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
    path = pattern;
  }
  ~Folder() { fs::remove_all(path); }
  std::string File(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(path + "/" + name, std::ios::binary) << text;
  }
  std::string path;
};

const TraceFileStart kStarts[] = {TraceFileStart::Create, TraceFileStart::OnlyIfPresent};

TEST(LineTrace, AtTheLimitTheFileBecomesTheOldOneAndAFreshOneKeepsTheTraceOn) {
  const std::string line = "# " + std::string(98, 'x') + "\r\n";  // 102 bytes
  // A line that fills the file to the byte stays in it; one byte more and it
  // starts the fresh file, the file before it replacing the older one. The
  // fresh file is made even by a trace that only appends to one already there.
  for (const TraceFileStart start : kStarts) {
    for (const bool rotates : {false, true}) {
      SCOPED_TRACE(testing::Message() << "start " << static_cast<int>(start) << ", rotates " << rotates);
      Folder folder;
      const std::string earlier(kTraceLimit - line.size() + (rotates ? 1 : 0), 'e');
      folder.Write("trace.txt", earlier);
      folder.Write("trace.old.txt", "older");
      LineTrace trace(folder.path + "/trace.txt", start, "paiement");
      trace.Event(std::string(98, 'x'));
      EXPECT_TRUE(trace.On());
      EXPECT_EQ(folder.File("trace.old.txt"), rotates ? earlier : "older");
      EXPECT_EQ(folder.File("trace.txt"), rotates ? line : earlier + line);
    }
  }
}

TEST(LineTrace, AFileThatCannotBeOpenedOrWrittenTurnsTheTraceOff) {
  for (const TraceFileStart start : kStarts) {
    SCOPED_TRACE(static_cast<int>(start));
    Folder folder;
    LineTrace unopened(folder.path + "/missing/trace.txt", start, "paiement");
    EXPECT_FALSE(unopened.On());
    LineTrace full("/dev/full", start, "paiement");
    ASSERT_TRUE(full.On());
    full.Event("port closed");
    EXPECT_FALSE(full.On());
  }
}

TEST(LineTrace, OnlyAFileAlreadyThereTurnsOnATraceThatDoesNotCreateOne) {
  Folder folder;
  {
    LineTrace absent(folder.path + "/trace.txt", TraceFileStart::OnlyIfPresent, "Tallyport");
    absent.Event("port closed");
    EXPECT_FALSE(absent.On());
  }
  EXPECT_FALSE(fs::exists(folder.path + "/trace.txt"));
  folder.Write("trace.txt", "");
  LineTrace present(folder.path + "/trace.txt", TraceFileStart::OnlyIfPresent, "Tallyport");
  present.Event("port closed");
  EXPECT_TRUE(present.On());
  EXPECT_EQ(folder.File("trace.txt"), "# port closed\r\n");
}

TEST(LineTrace, TheOpenLineNamesTheProgramThePortAndItsSettingsWhenKnown) {
  Folder folder;
  {
    LineTrace trace(folder.path + "/trace.txt", TraceFileStart::Create, "paiement 1.12.0");
    trace.Opened("COM1", "1200 7E1");
    trace.Opened("TAPI line 0", "");
  }
  EXPECT_EQ(folder.File("trace.txt"), "# paiement 1.12.0 trace, COM1 1200 7E1\r\n"
                                      "# paiement 1.12.0 trace, TAPI line 0\r\n");
}

// A mask that hides runs of four digits or more, which it knows only once a
// byte that is no digit ends them.
std::size_t HideLongNumbers(std::string& stream, bool ended) {
  std::size_t settled = stream.size();
  if (!ended)
    while (settled > 0 && std::isdigit(static_cast<unsigned char>(stream[settled - 1]))) --settled;
  for (std::size_t i = 0, j; i < stream.size(); i = j + 1) {
    for (j = i; j < stream.size() && std::isdigit(static_cast<unsigned char>(stream[j])); ++j) {}
    if (j - i >= 4) std::fill(stream.begin() + static_cast<std::ptrdiff_t>(i), stream.begin() + static_cast<std::ptrdiff_t>(j), '*');
  }
  return settled;
}

// A received chunk's line waits until the mask has settled its bytes, and the
// lines after it wait behind it: the trace keeps the order of the line, each
// chunk on its own line at its own time, the sent bytes as they were.
TEST(LineTrace, AMaskedChunkWaitsUntilItsBytesAreSettled) {
  Folder folder;
  LineTrace trace(folder.path + "/trace.txt", TraceFileStart::Create, "paiement", HideLongNumbers);
  const auto rx = [&](const std::string& text) {
    trace.Chunk(false, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const auto tx = [&](const std::string& text) {
    trace.Chunk(true, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const auto untimed = [&] {
    return std::regex_replace(folder.File("trace.txt"), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )"), "");
  };
  rx("ab1");
  tx("12345");  // what is sent is not masked
  EXPECT_EQ(untimed(), "");
  rx("2");
  rx("34c9");
  std::string settled = "rx 61 62 2A  ab*\r\ntx 31 32 33 34 35  12345\r\nrx 2A  *\r\n";
  EXPECT_EQ(untimed(), settled);
  rx("12");
  trace.Flush();  // the stream ends here: "912" is no long number
  settled += "rx 2A 2A 63 39  **c9\r\nrx 31 32  12\r\n";
  EXPECT_EQ(untimed(), settled);
  rx("3");
  trace.Event("port closed");
  EXPECT_EQ(untimed(), settled + "rx 33  3\r\n# port closed\r\n");
}

}  // namespace
