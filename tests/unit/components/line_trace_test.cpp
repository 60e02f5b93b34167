// The line trace of TComPort: the text of a chunk, the file's rotation at its
// limit, a file that cannot be written, and a traced port, which must pass
// the same bytes whatever becomes of its trace.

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

#include "com_port.h"
#include "log_lines.h"
#include "line_trace.h"
#include "memory_serial_line.h"
#include "virtual_event_loop.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(LineTrace, AChunkIsTimeDirectionHexAndPrintableText) {
  const TraceTime at{2026, 12, 16, 12, 0, 1, 204};
  struct Case {
    bool sent;
    Bytes bytes;
    std::string line;
  };
  const Case cases[] = {
      {true, {'R', 'E', 'A', 'D', 0x0D}, "2026-12-16 12:00:01.204 tx 52 45 41 44 0D  READ.\r\n"},
      // Control bytes, DEL, high bytes and the ends of the printable range.
      {false,
       {0x02, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0xFF},
       "2026-12-16 12:00:01.204 rx 02 1F 20 7E 7F 80 E9 FF  .. ~....\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(TraceChunkLine(at, c.sent, c.bytes.data(), c.bytes.size()), c.line);
}

TEST(LineTrace, SettingsAreRateDataBitsParityAndStopBits) {
  SerialSettings s;
  s.baudRate = 1200;
  s.dataBits = 7;
  s.parity = TParityBits::prEven;
  EXPECT_EQ(TraceSettingsText(s), "1200 7E1");
  s.baudRate = 9600;
  s.dataBits = 8;
  s.parity = TParityBits::prNone;
  s.stopBits = TStopBits::sbTwoStopBits;
  EXPECT_EQ(TraceSettingsText(s), "9600 8N2");
}

struct Folder {
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "line-trace.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temp folder");
    path = pattern;
  }
  ~Folder() { std::filesystem::remove_all(path); }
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

TEST(LineTrace, AtTheLimitTheFileBecomesTheOldOneAndAFreshOneStarts) {
  const std::string line = "# " + std::string(98, 'x') + "\r\n";  // 102 bytes
  // A line that fills the file to the byte stays in it; one byte more and it
  // starts the fresh file, the file before it replacing the older one.
  for (const bool rotates : {false, true}) {
    SCOPED_TRACE(rotates);
    Folder folder;
    const std::string earlier(kTraceLimit - line.size() + (rotates ? 1 : 0), 'e');
    folder.Write("paiement-trace.txt", earlier);
    folder.Write("paiement-trace.old.txt", "older");
    LineTrace trace(folder.path + "/paiement-trace.txt", "paiement");
    trace.Event(std::string(98, 'x'));
    EXPECT_TRUE(trace.On());
    EXPECT_EQ(folder.File("paiement-trace.old.txt"), rotates ? earlier : "older");
    EXPECT_EQ(folder.File("paiement-trace.txt"), rotates ? line : earlier + line);
  }
}

TEST(LineTrace, AFileThatCannotBeOpenedOrWrittenTurnsTheTraceOff) {
  Folder folder;
  LineTrace unopened(folder.path + "/missing/paiement-trace.txt", "paiement");
  EXPECT_FALSE(unopened.On());
  LineTrace full("/dev/full", "paiement");
  ASSERT_TRUE(full.On());
  full.Event("port closed");
  EXPECT_FALSE(full.On());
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
  LineTrace trace(folder.path + "/paiement-trace.txt", "paiement", HideLongNumbers);
  const auto rx = [&](const std::string& text) {
    trace.Chunk(false, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const auto tx = [&](const std::string& text) {
    trace.Chunk(true, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  };
  const auto lines = [&] {
    std::vector<std::string> kept;
    for (const std::string& line : testsupport::LogLines(folder.File("paiement-trace.txt")))
      kept.push_back(line.rfind("# ", 0) == 0 ? line : line.substr(line.find(' ', line.find(' ') + 1) + 1));  // no time
    return kept;
  };
  rx("ab1");
  tx("12345");  // what is sent is not masked
  EXPECT_TRUE(lines().empty());
  rx("2");
  rx("34c9");
  const std::vector<std::string> settled{"rx 61 62 2A  ab*", "tx 31 32 33 34 35  12345", "rx 2A  *"};
  EXPECT_EQ(lines(), settled);
  rx("12");
  trace.Flush();  // the stream ends here: "912" is no long number
  std::vector<std::string> all = settled;
  all.insert(all.end(), {"rx 2A 2A 63 39  **c9", "rx 31 32  12"});
  EXPECT_EQ(lines(), all);
  rx("3");
  trace.Event("port closed");
  all.insert(all.end(), {"rx 33  3", "# port closed"});
  EXPECT_EQ(lines(), all);
}

struct TracedPortRig {
  explicit TracedPortRig(const std::string& tracePath) {
    port = new TComPort(&root);
    port->SetPort("COM1");
    port->SetBaudRate(TBaudRate::br1200);
    port->SetDataBits(TDataBits::dbSeven);
    port->Parity().Bits = TParityBits::prEven;
    port->SetLineOpener(wire.Opener());
    port->SetTrace(std::make_shared<LineTrace>(tracePath, "paiement 1.12.0"));
    port->SetOnRxChar(TRxCharEvent([this](TObject*, std::int32_t count) {
      Bytes chunk(static_cast<std::size_t>(count));
      port->Read(chunk.data(), count);
      received.insert(received.end(), chunk.begin(), chunk.end());
    }));
    wire.onWrite = [this](const std::uint8_t* data, std::size_t n) { written.insert(written.end(), data, data + n); };
  }
  // Not found, then opened, ENQ out, ACK in, the adapter pulled out, a write
  // that fails, closed.
  void Run() {
    wire.present = false;
    ASSERT_FALSE(port->Open());
    wire.present = true;
    ASSERT_TRUE(port->Open());
    const std::uint8_t enq = 0x05;
    port->Write(&enq, 1);
    wire.Deliver({0x06});
    loop.RunPending();
    wire.Unplug();
    loop.RunPending();
    port->Write("AB", 2);
    port->Close();
  }
  TVirtualEventLoop loop;
  TComponent root{nullptr};
  MemoryWire wire;
  TComPort* port;
  Bytes written, received;
};

TEST(LineTrace, APortTracesItsOpenEveryChunkALostDeviceAndItsClose) {
  Folder folder;
  TracedPortRig rig(folder.path + "/paiement-trace.txt");
  rig.Run();
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
  const std::regex expected("# paiement 1.12.0 trace, COM1 1200 7E1\r\n"
                            "# port not opened\r\n"
                            "# paiement 1.12.0 trace, COM1 1200 7E1\r\n" +
                            stamp + R"(tx 05  \.\r\n)" +
                            stamp + R"(rx 06  \.\r\n)"
                            "# port lost\r\n" +
                            stamp + "tx 41 42  AB\r\n"
                            "# port lost, 0 of 2 bytes sent\r\n"
                            "# port closed\r\n");
  const std::string trace = folder.File("paiement-trace.txt");
  EXPECT_TRUE(std::regex_match(trace, expected)) << trace;
}

TEST(LineTrace, APortWhoseTraceFailsPassesTheSameBytes) {
  TracedPortRig rig("/dev/full");
  rig.Run();
  EXPECT_EQ(rig.written, Bytes{0x05});
  EXPECT_EQ(rig.received, Bytes{0x06});
}

}  // namespace
