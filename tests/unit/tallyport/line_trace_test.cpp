// The line trace: the text of a chunk, the file's rotation at its limit, a
// file that cannot be written, and a traced port, which must behave exactly
// as the port itself whatever becomes of its trace.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "collection_fakes.h"
#include "files_posix.h"
#include "line_trace.h"
#include "port_access.h"
#include "run_state.h"
#include "settings.h"
#include "tallyport_fakes.h"

using testsupport::B;
using testsupport::ScriptedPort;

namespace {

const char kTrace[] = "C:\\Tallyport\\Tallyport-trace.txt";
const char kOldTrace[] = "C:\\Tallyport\\Tallyport-trace.old.txt";

TEST(CollectorTrace, AChunkIsTimeDirectionHexAndPrintableText) {
  const TraceStamp at{2026, 12, 16, 9, 5, 1, 4};
  struct Case {
    const char* direction;
    std::vector<std::uint8_t> bytes;
    std::string line;
  };
  const Case cases[] = {
      {"tx", B("READ\r"), "2026-12-16 09:05:01.004 tx 52 45 41 44 0D  READ.\r\n"},
      // Control bytes, DEL, high bytes and the ends of the printable range.
      {"rx",
       {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xE9, 0xFF},
       "2026-12-16 09:05:01.004 rx 00 1F 20 7E 7F 80 E9 FF  .. ~....\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTraceChunk(at, c.direction, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size())), c.line);
}

TEST(CollectorTrace, SettingsAreRateDataBitsParityAndStopBits) {
  EXPECT_EQ(FormatLineSettings({115200, 8, 0, 0}), "115200 8N1");
  EXPECT_EQ(FormatLineSettings({1200, 7, 2, 0}), "1200 7E1");
  EXPECT_EQ(FormatLineSettings({9600, 7, 1, 2}), "9600 7O2");
  EXPECT_EQ(FormatLineSettings({300, 5, 4, 1}), "300 5S1.5");
}

class CollectorTraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.MakeDirectory("C:\\Tallyport");
    programDirectory = "C:\\Tallyport";
  }
  void TearDown() override { programDirectory.clear(); }
  testsupport::DriveFolder drives;
};

TEST_F(CollectorTraceFile, AtTheLimitTheFileBecomesTheOldOneAndAFreshOneKeepsTheTraceOn) {
  const std::string line = "# " + std::string(98, 'x') + "\r\n";  // 102 bytes
  // A line that fills the file to the byte stays in it; one byte more and it
  // starts the fresh file, the file before it replacing the older one.
  for (const bool rotates : {false, true}) {
    SCOPED_TRACE(rotates);
    const std::string earlier(kTraceFileLimit - line.size() + (rotates ? 1 : 0), 'e');
    drives.WriteFile(kTrace, earlier);
    drives.WriteFile(kOldTrace, "older");
    TraceFile trace(kTrace);
    trace.Event(std::string(98, 'x'));
    EXPECT_TRUE(trace.IsOn());
    EXPECT_EQ(drives.ReadFile(kOldTrace), rotates ? earlier : "older");
    EXPECT_EQ(drives.ReadFile(kTrace), rotates ? line : earlier + line);
  }
}

TEST_F(CollectorTraceFile, AFileThatCannotBeWrittenTurnsTheTraceOff) {
  std::filesystem::create_symlink("/dev/full", HostPath(kTrace));
  TraceFile trace(kTrace);
  ASSERT_TRUE(trace.IsOn());
  trace.Event("port closed");
  EXPECT_FALSE(trace.IsOn());
}

TEST_F(CollectorTraceFile, WithoutTheFileThereIsNoTrace) {
  TraceFile trace(kTrace);
  EXPECT_FALSE(trace.IsOn());
  EXPECT_FALSE(drives.Exists(kTrace));
}

// One short run on COM3: opened and configured, READ out, a record in, an
// adapter pulled out, closed. The scripted port's log of it.
class TracedPort : public CollectorTraceFile {
 protected:
  void SetUp() override {
    CollectorTraceFile::SetUp();
    settings = CollectorSettings{};
    settings.comPort = 3;
    port = PortState{};
    ResetCollectionState();
  }
  void TearDown() override {
    port = PortState{};
    CollectorTraceFile::TearDown();
  }
  std::vector<std::string> Run() {
    testsupport::FakeSerialPorts ports;
    ScriptedPort& device = ports.Next();
    device.Incoming("1;0001;A;0CA1\r");
    EXPECT_EQ(OpenPort(), 1);
    std::uint8_t buffer[64];
    port.device->Write(B("READ\r").data(), 5, 50);
    port.device->Read(buffer, sizeof buffer, 30);
    device.Unplug();
    port.device->Read(buffer, sizeof buffer, 30);
    port.device.reset();
    return device.Log();
  }
  testsupport::VirtualClock clock;
  testsupport::FakeRegistry registry;
};

TEST_F(TracedPort, TracesTheOpenTheSettingsEveryTransferALostPortAndTheClose) {
  drives.WriteFile(kTrace, "");
  Run();
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
  const std::regex expected("# Tallyport " TALLYPORT_VERSION " trace, COM3 9600 7E2\r\n"
                            "# settings 115200 8N1\r\n" +
                            stamp + R"(tx 52 45 41 44 0D  READ\.\r\n)" +
                            stamp + R"(rx 31 3B 30 30 30 31 3B 41 3B 30 43 41 31 0D  1;0001;A;0CA1\.\r\n)"
                            "# port lost, read failed\r\n"
                            "# port closed\r\n");
  const std::string trace = drives.ReadFile(kTrace);
  EXPECT_TRUE(std::regex_match(trace, expected)) << trace;
}

TEST_F(TracedPort, ThePortDoesTheSameWithOrWithoutItsTrace) {
  const std::vector<std::string> untraced = Run();
  EXPECT_FALSE(drives.Exists(kTrace));
  drives.WriteFile(kTrace, "");
  EXPECT_EQ(Run(), untraced);
  std::filesystem::remove(HostPath(kTrace));
  std::filesystem::create_symlink("/dev/full", HostPath(kTrace));
  EXPECT_EQ(Run(), untraced);
}

}  // namespace
