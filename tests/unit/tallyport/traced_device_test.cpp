// The line trace of a collection: what a traced port writes in it, and that
// the port behaves exactly as itself whatever becomes of its trace.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "collection_fakes.h"
#include "files_posix.h"
#include "port_access.h"
#include "run_state.h"
#include "settings.h"
#include "tallyport_fakes.h"
#include "traced_device.h"

using testsupport::B;
using testsupport::ScriptedPort;

namespace {

const char kTrace[] = "C:\\Tallyport\\Tallyport-trace.txt";

// One short run on COM3: opened and configured, READ out, a record in, an
// adapter pulled out, closed. The scripted port's log of it.
class TracedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    drives.MakeDirectory("C:\\Tallyport");
    settings.comPort = 3;
  }
  void TearDown() override { port = PortState{}; }
  std::vector<std::string> Run() {
    testsupport::FakeSerialPorts ports;
    ScriptedPort& device = ports.Next();
    device.Incoming("1;0001;A;0CA1\r");
    EXPECT_EQ(OpenPort(port, settings, nullptr, "C:\\Tallyport"), 1);
    std::uint8_t buffer[64];
    port.device->Write(B("READ\r").data(), 5, 50);
    port.device->Read(buffer, sizeof buffer, 30);
    device.Unplug();
    port.device->Read(buffer, sizeof buffer, 30);
    port.device.reset();
    return device.Log();
  }
  testsupport::DriveFolder drives;
  testsupport::VirtualClock clock;
  CollectorSettings settings;
  PortState port;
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
