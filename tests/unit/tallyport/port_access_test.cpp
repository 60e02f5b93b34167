// Port access on a scripted port and virtual time: the settings of each
// interface, opening by number, a missing port told from a busy one, the
// write-and-reply primitive, and the IR cradle's probing and switching.

#include <gtest/gtest.h>

#include "run_state.h"
#include "collection_fakes.h"
#include "errors.h"
#include "port_access.h"

using testsupport::B;
using testsupport::ScriptedPort;

namespace {

class PortAccess : public ::testing::Test {
 protected:
  void TearDown() override { port = PortState{}; }

  // Hands a scripted port to the next OpenPort and returns it.
  ScriptedPort& PortToOpen() { return ports.Next(); }

  // A cradle's set-up to its end, each wait it asks for passing on virtual
  // time as the window's step timer lets it.
  std::int32_t Drive(CradleSetUp&& setUp) {
    std::uint32_t wait = 0;
    std::int32_t r = setUp.Step(wait);
    for (; r == kLinkPending; r = setUp.Step(wait)) clock.Advance(wait);
    return r;
  }
  std::int32_t SetUpCradle(SerialDevice& device) { return Drive(CradleSetUp(device, port.dcb, settings.baudIndex)); }
  // Probing at one rate: 1 when the cradle answered there, else 0.
  std::int32_t ProbeCradle(SerialDevice& device, std::uint32_t rate) {
    return Drive(CradleSetUp(device, port.dcb, settings.baudIndex, {rate})) == 1 ? 1 : 0;
  }

  testsupport::VirtualClock clock;
  testsupport::FakeSerialPorts ports;
  testsupport::FakeRegistry registry;
  CollectorSettings settings;
  PortState port;  // the run's
};

TEST_F(PortAccess, ConfiguresEachInterfaceAsItsLinkNeeds) {
  // As found: 9600 bps, 7 data bits, even parity, two stop bits, DTR and RTS
  // handshake, CTS and XON/XOFF on, abort on error on. Reads return at the
  // first byte or after the receiver's cycle: by the time-outs on Windows,
  // by the read's deadline under Wine.
  struct Case {
    InterfaceType type;
    int baudIndex;
    ReadMode mode;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {InterfaceType::SerialOrIrda, 0, ReadMode::Documented,
       {"timeouts MAXDWORD,MAXDWORD,30,5,50", "settings 115200 8/0/0 dtr=1 rts=1 cts=0 x=0 abort=1",
        "buffers 1024/1024"}},
      {InterfaceType::SerialOrIrda, 4, ReadMode::Documented,
       {"timeouts MAXDWORD,MAXDWORD,30,5,50", "settings 9600 8/0/0 dtr=1 rts=1 cts=0 x=0 abort=1",
        "buffers 1024/1024"}},
      {InterfaceType::ModemCom, 2, ReadMode::Documented,
       {"timeouts MAXDWORD,MAXDWORD,250,5,50", "settings 38400 8/0/0 dtr=2 rts=2 cts=0 x=0 abort=0",
        "buffers 1024/1024"}},
      // A TAPI line keeps its own rate and framing.
      {InterfaceType::ModemTapi, 0, ReadMode::Documented, {"timeouts MAXDWORD,MAXDWORD,250,5,50", "buffers 1024/1024"}},
      // An index out of range leaves the rate as found.
      {InterfaceType::SerialOrIrda, 7, ReadMode::Documented,
       {"timeouts MAXDWORD,MAXDWORD,30,5,50", "settings 9600 8/0/0 dtr=1 rts=1 cts=0 x=0 abort=1",
        "buffers 1024/1024"}},
      {InterfaceType::SerialOrIrda, 0, ReadMode::Wine,
       {"timeouts MAXDWORD,0,0,5,50", "settings 115200 8/0/0 dtr=1 rts=1 cts=0 x=0 abort=1", "buffers 1024/1024"}},
      {InterfaceType::ModemCom, 2, ReadMode::Wine,
       {"timeouts MAXDWORD,0,0,5,50", "settings 38400 8/0/0 dtr=2 rts=2 cts=0 x=0 abort=0", "buffers 1024/1024"}},
      {InterfaceType::ModemTapi, 0, ReadMode::Wine, {"timeouts MAXDWORD,0,0,5,50", "buffers 1024/1024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type) * 10 + c.baudIndex + (c.mode == ReadMode::Wine ? 100 : 0));
    settings.baudIndex = static_cast<std::uint8_t>(c.baudIndex);
    ports.readMode = c.mode;
    ScriptedPort device;
    EXPECT_EQ(ConfigurePort(device, port.dcb, c.type, settings.baudIndex), 1);
    EXPECT_EQ(device.Log(), c.log);
  }
}

TEST_F(PortAccess, TapiHandleThatIsNoCharacterDeviceIsRefused) {
  ScriptedPort device;
  device.isCharacterDevice = false;
  EXPECT_EQ(ConfigurePort(device, port.dcb, InterfaceType::ModemTapi, settings.baudIndex), errors::kCreateConnection);
  EXPECT_TRUE(device.Log().empty());
}

TEST_F(PortAccess, OpensThePortByNumberAndConfiguresIt) {
  settings.comPort = 12;
  ScriptedPort& device = PortToOpen();
  const std::uint32_t before = clock.Now();
  EXPECT_EQ(OpenPort(port, settings), 1);
  EXPECT_EQ(ports.opened, std::vector<std::string>{"\\\\.\\COM12"});
  EXPECT_EQ(clock.Now() - before, 100u) << "the pause before opening";
  ASSERT_NE(port.device, nullptr);
  EXPECT_EQ(device.Log().front(), "events");
  EXPECT_EQ(device.Current().baudRate, 115200u);
  EXPECT_EQ(port.dcb, device.Current());
}

TEST_F(PortAccess, TellsAMissingPortFromOneThatRefusesToOpen) {
  settings.comPort = 3;
  EXPECT_EQ(OpenPort(port, settings), errors::kPortAbsent) << "no serial enumerator at all";
  testsupport::ListSerialPorts(registry, {"COM1", "COM3"});
  EXPECT_EQ(OpenPort(port, settings), errors::kOpenPort) << "listed, so it is there but busy";
  settings.comPort = 4;
  EXPECT_EQ(OpenPort(port, settings), errors::kPortAbsent);
  EXPECT_EQ(registry.openKeys, 0);
}

TEST_F(PortAccess, PortWithoutEventsFailsButStaysOpenForTheCleanUp) {
  PortToOpen().eventsFail = true;
  EXPECT_EQ(OpenPort(port, settings), errors::kOpenPort);
  EXPECT_NE(port.device, nullptr);
}

TEST_F(PortAccess, LooksPortNamesUpExactlyAndClosesEveryKey) {
  const std::string enumKey = "SYSTEM\\CurrentControlSet\\Services\\serenum\\Enum";
  EXPECT_EQ(PortIsListed("COM3"), 0);
  registry.dwords[enumKey]["Other"] = 1;
  EXPECT_EQ(PortIsListed("COM3"), 0) << "no Count value";
  testsupport::ListSerialPorts(registry, {});
  EXPECT_EQ(PortIsListed("COM3"), 0) << "Count 0";

  testsupport::ListSerialPorts(registry, {"COM7", "com3", "COM3"});
  EXPECT_EQ(PortIsListed("COM3"), 1);
  EXPECT_EQ(PortIsListed("com7"), 0) << "case matters";
  // An instance whose key cannot be read is skipped.
  registry.strings[enumKey]["0"] = "Serenum\\Gone";
  EXPECT_EQ(PortIsListed("COM3"), 1);
  EXPECT_EQ(PortIsListed("COM7"), 0);
  EXPECT_EQ(registry.openKeys, 0);
}

TEST_F(PortAccess, ACommandIsWrittenAndItsAnswerRead) {
  ScriptedPort device;
  device.responder = [](const testsupport::Bytes&, const LineSettings&) { return testsupport::Bytes{0x00, 0x00, 'O', 'K'}; };
  std::uint8_t reply[kReplySize + 1];
  EXPECT_EQ(SendCommand(device, B("ATH0\r").data(), 5, 1000), 1);
  EXPECT_EQ(ReadReply(device, 1000, reply), 1);
  EXPECT_STREQ(reinterpret_cast<char*>(reply), "OK") << "leading zero bytes dropped";
  EXPECT_EQ(device.Log(), (std::vector<std::string>{"purge 0x4", "write ATH0\\r @9600 rts=2"}));

  device.responder = nullptr;
  EXPECT_EQ(SendCommand(device, B("ATH0\r").data(), 5, 1000), 1);
  EXPECT_EQ(ReadReply(device, 1000, reply), 0) << "no answer";

  device.readStatus = Transfer::Late;
  device.Incoming("OK\r");
  EXPECT_EQ(ReadReply(device, 1000, reply), 1) << "a cancelled read's bytes count";
  EXPECT_STREQ(reinterpret_cast<char*>(reply), "OK\r");

  device.writesFail = true;
  EXPECT_EQ(SendCommand(device, B("ATH0\r").data(), 5, 1000), 0);
}

// A cradle that answers the probe only at `rate`, with `answer`.
std::function<testsupport::Bytes(const testsupport::Bytes&, const LineSettings&)> Cradle(std::uint32_t rate,
                                                                             testsupport::Bytes answer = {0x0F}) {
  return [rate, answer](const testsupport::Bytes& written, const LineSettings& line) {
    return written == testsupport::Bytes{0x0F} && line.baudRate == rate ? answer : testsupport::Bytes{};
  };
}

TEST_F(PortAccess, CradleIsProbedInOrderThenSwitchedToTheConfiguredRate) {
  settings.interfaceType = InterfaceType::CradleIr;
  settings.baudIndex = 0;  // 115200
  ScriptedPort& device = PortToOpen();
  device.responder = Cradle(57600);
  EXPECT_EQ(testsupport::OpenPortStepping(port, settings), 1);

  std::vector<std::string> writes;
  for (const std::string& line : device.Log())
    if (line.rfind("write", 0) == 0) writes.push_back(line);
  EXPECT_EQ(writes, (std::vector<std::string>{
                        "write \\x0F @9600 rts=0", "write \\x0F @115200 rts=0", "write \\x0F @38400 rts=0",
                        "write \\x0F @57600 rts=0",
                        // The commands go out at the cradle's rate, RTS low.
                        "write \\x07 @57600 rts=0", "write 6 @57600 rts=0", "write Q @57600 rts=0"}));
  const LineSettings end = device.Current();
  EXPECT_EQ(end.baudRate, 115200u);
  EXPECT_EQ(end.rtsControl, kControlEnable);
  EXPECT_EQ(end.dtrControl, kControlEnable);
  EXPECT_EQ(device.Log().back(), "buffers 1024/1024");
}

TEST_F(PortAccess, CradleWaitsLongerAtNineThousandSixHundred) {
  // A probe pauses t, writes and waits t for the answer, and after an answer
  // pauses t more; each of the three commands is followed by a pause of t.
  struct Case {
    std::uint32_t cradleRate;
    std::uint32_t totalMs;
  };
  const Case cases[] = {
      {9600, 3 * 200 + 3 * 200},
      {115200, 2 * 200 /* silent at 9600 */ + 3 * 100 + 3 * 100},
  };
  for (const Case& c : cases) {
    ScriptedPort device;
    device.responder = Cradle(c.cradleRate);
    const std::uint32_t before = clock.Now();
    ASSERT_EQ(SetUpCradle(device), 1);
    EXPECT_EQ(clock.Now() - before, c.totalMs) << c.cradleRate;
  }
}

TEST_F(PortAccess, ProbeAnswerCountsOnlyAsTheProbeByte) {
  struct Case {
    testsupport::Bytes answer;
    int counts;
  };
  for (const Case& c : {Case{{0x0F}, 1}, Case{{0x00, 0x0F}, 1}, Case{{0x0E}, 0}, Case{{0x00}, 0}}) {
    ScriptedPort device;
    device.responder = Cradle(19200, c.answer);
    EXPECT_EQ(ProbeCradle(device, 19200), c.counts) << testsupport::Show(c.answer);
    // RTS is raised again after an answer of any kind.
    EXPECT_EQ(device.Current().rtsControl, kControlEnable);
  }
}

TEST_F(PortAccess, SilentCradleFailsTheOpen) {
  settings.interfaceType = InterfaceType::CradleIr;
  ScriptedPort& device = PortToOpen();
  EXPECT_EQ(testsupport::OpenPortStepping(port, settings), errors::kConfigureIr);
  EXPECT_EQ(device.Writes().size(), 5u) << "one probe per rate";
  EXPECT_EQ(device.Current().rtsControl, kControlDisable) << "left for the end of the run";
}

// A transfer that a line error aborted is made once more after the error
// is cleared; one that failed with no line error behind it is a lost device.
TEST(SerialLineErrors, AFailureClearedAsALineErrorIsTriedOnceMore) {
  const Transfer done{Transfer::Done, 4}, failed{Transfer::Failed, 0};
  const struct {
    const char* name;
    std::vector<Transfer> attempts;  // what each attempt gives, in turn
    bool lineError;                  // what clearing the line errors finds
    Transfer::Status result;
    int tries;
    int clears;
  } table[] = {
      {"done at once", {done}, true, Transfer::Done, 1, 0},
      {"a framing error, then done", {failed, done}, true, Transfer::Done, 2, 1},
      {"a framing error, then failed again", {failed, failed, done}, true, Transfer::Failed, 2, 1},
      {"failed with no line error: the device is gone", {failed, done}, false, Transfer::Failed, 1, 1},
  };
  for (const auto& row : table) {
    int tries = 0, clears = 0;
    const Transfer t = RetryAfterLineError([&] { return row.attempts[tries++]; },
                                           [&] {
                                             ++clears;
                                             return row.lineError;
                                           });
    EXPECT_EQ(t.status, row.result) << row.name;
    EXPECT_EQ(tries, row.tries) << row.name;
    EXPECT_EQ(clears, row.clears) << row.name;
  }
}

}  // namespace
