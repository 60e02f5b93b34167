// A Hayes modem on the COM port, on virtual time: the two set-up commands
// and their answers, the receive window waiting for the call, CONNECT found
// whole or cut in two by the 20-byte reads, and a read error, which is a lost
// port.

#include <gtest/gtest.h>

#include <algorithm>

#include "collection_fakes.h"
#include "collection_run.h"
#include "run_state.h"
#include "errors.h"
#include "exchange.h"
#include "hayes_modem.h"
#include "port_access.h"
#include "receive_window.h"
#include "tallyport_fakes.h"
#include "terminal.h"

using testsupport::B;
using testsupport::Bytes;
using testsupport::ScriptedPort;

namespace {

class ModemCom : public ::testing::Test, protected testsupport::ReceiveWindowFakes {
 protected:
  void SetUp() override {
    settings = CollectorSettings{};
    settings.interfaceType = InterfaceType::ModemCom;
    settings.viewData = 0;
  }

  // A modem that answers each set-up command with `answers` in turn.
  ScriptedPort& Modem(std::vector<std::string> answers = {"\r\nOK\r\n", "\r\nOK\r\n"}) {
    ScriptedPort& modem = ports.Next();
    modem.responder = [answers = std::move(answers), n = std::size_t{0}](const Bytes&, const LineSettings&) mutable {
      return n < answers.size() ? B(answers[n++]) : Bytes{};
    };
    return modem;
  }

  // A modem's set-up to its end, each wait it asks for passing on virtual
  // time as the window's step timer lets it.
  std::int32_t PrepareModem(PortState& port) {
    ModemSetUp setUp(port);
    std::uint32_t wait = 0;
    std::int32_t r = setUp.Step(wait);
    for (; r == kLinkPending; r = setUp.Step(wait)) clock.Advance(wait);
    return r;
  }

  // Runs AnimationTimer ticks until the window stops arming it (at most `ticks`).
  void TicksUntilConnected(int ticks) {
    for (int i = 0; i < ticks && window.Timer(kAnimationTimer) > 0; ++i)
      RunFor(static_cast<std::uint32_t>(window.Timer(kAnimationTimer)));
  }
};

TEST_F(ModemCom, SetUpCommandsNeedAnOkEach) {
  const struct {
    const char* modem;
    std::vector<std::string> answers;
    std::int32_t result;
    std::vector<std::string> written;
  } table[] = {
      {"answers OK to both", {"\r\nOK\r\n", "\r\nOK\r\n"}, 1, {"ATH0\\r", "ATE0S0=1X3\\r"}},
      {"still echoes the first command", {"ATH0\r\r\nOK\r\n", "\r\nOK\r\n"}, 1, {"ATH0\\r", "ATE0S0=1X3\\r"}},
      {"refuses the set-up", {"\r\nOK\r\n", "\r\nERROR\r\n"}, errors::kConfigureDevice, {"ATH0\\r", "ATE0S0=1X3\\r"}},
      {"refuses to hang up", {"\r\nERROR\r\n"}, errors::kConfigureDevice, {"ATH0\\r"}},
      {"says nothing", {}, errors::kConfigureDevice, {"ATH0\\r"}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.modem);
    ScriptedPort& modem = Modem(row.answers);
    PortState port;
    ASSERT_EQ(OpenPort(port, settings), 1);
    const std::uint32_t start = clock.Now();
    EXPECT_EQ(PrepareModem(port), row.result);
    EXPECT_EQ(modem.Writes(), row.written);
    // Each command waits a second before its answer is read.
    EXPECT_EQ(clock.Now() - start, 1000u * row.written.size());
  }
}

TEST_F(ModemCom, AWriteThatFailsIsAFailedSetUp) {
  Modem().writesFail = true;
  PortState port;
  ASSERT_EQ(OpenPort(port, settings), 1);
  EXPECT_EQ(PrepareModem(port), errors::kConfigureDevice);
}

TEST_F(ModemCom, TheRunWaitsForTheCallThenAsksForTheRecordsASecondAfterConnect) {
  ScriptedPort& modem = Modem();
  testsupport::StartWindow(window);
  EXPECT_EQ(window.ItemText(kStatusLine), "Wait for call...");
  EXPECT_EQ(modem.Writes(), (std::vector<std::string>{"ATH0\\r", "ATE0S0=1X3\\r"}));
  RunFor(3000);
  // RING is dropped; nothing is read for the terminal until the call is there.
  modem.Incoming("\r\nRING\r\n");
  RunFor(1000);
  EXPECT_EQ(modem.Writes().size(), 2u);
  const std::vector<std::string> log = modem.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "purge 0x8"), 0) << "the receiver is held";
  EXPECT_GT(window.Timer(kAnimationTimer), 0);

  modem.Incoming("\r\nCONNECT 9600\r\n");
  int timer = 0;
  std::uint32_t tick = 0;
  ASSERT_TRUE(window.NextTimer(timer, tick));
  ASSERT_EQ(timer, kAnimationTimer);
  std::uint32_t readAt = 0;
  modem.responder = [&](const Bytes&, const LineSettings&) {
    readAt = clock.Now();
    return Bytes{};
  };
  RunFor(tick - clock.Now());
  EXPECT_EQ(modem.Writes(), (std::vector<std::string>{"ATH0\\r", "ATE0S0=1X3\\r", "READ\\r"}));
  EXPECT_EQ(readAt - tick, 10u + 1000u);
  EXPECT_EQ(window.Timer(kAnimationTimer), -1) << "the exchange takes over";
  EXPECT_EQ(window.Timer(kResponseTimer), 1000);

  // From here the exchange runs as over any port.
  const Bytes record = dtsim::EncodeRecord(0, B("by modem"));
  CollectionRun& run = *window.logic.CurrentRun();
  for (const Bytes& bytes : {B("ACK\r"), record, B("OVER\r")})
    ASSERT_GT(CollectBytes(run, bytes.data(), static_cast<std::int32_t>(bytes.size())), -1);
  NotifyReceiveWindow(run, ReceiverNotice::RunComplete);
  const std::uint32_t closing = clock.Now();
  RunFor(0);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(output.Records(), std::vector<std::string>{"by modem"});
  EXPECT_EQ(modem.Log().back(), "closed");
  EXPECT_EQ(clock.Now() - closing, 500u) << "the modem is given time to hang up";
}

TEST_F(ModemCom, ConnectIsFoundWhereverTheReadsCutIt) {
  const std::string said = "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 9600\r\n";
  for (std::size_t cut : {std::size_t{0}, std::size_t{18}, std::size_t{20}, std::size_t{23}, std::size_t{25}}) {
    SCOPED_TRACE("cut after byte " + std::to_string(cut));
    ScriptedPort& modem = Modem();
    testsupport::StartWindow(window);
    RunFor(10);
    // One chunk per tick: a 20-byte read never takes more than its chunk.
    if (cut > 0) modem.Incoming(said.substr(0, cut));
    modem.Incoming(said.substr(cut));
    TicksUntilConnected(6);
    const std::vector<std::string> writes = modem.Writes();
    EXPECT_EQ(writes.back(), "READ\\r");
    // The rest of the modem's CONNECT line is not the terminal's to be answered.
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "NAK\\r"), 0);
    window.logic.Command(kAbortButton);
    testsupport::FinishWaits(window);  // the modem's time to hang up
    window.ended = 0;
  }
}

TEST_F(ModemCom, ConnectLeftFromAnEarlierRunIsNotTakenForThisOne) {
  ScriptedPort& first = Modem();
  testsupport::StartWindow(window);
  RunFor(10);
  first.Incoming("\r\nCONN");
  RunFor(1000);
  window.logic.Command(kAbortButton);
  testsupport::FinishWaits(window);  // the modem's time to hang up
  window.ended = 0;

  ScriptedPort& second = Modem();
  testsupport::StartWindow(window);
  RunFor(10);
  second.Incoming("ECT 9600\r\n");
  RunFor(3000);
  EXPECT_EQ(second.Writes().size(), 2u) << "no READ: this modem never said CONNECT";
}

// A modem that can no longer be read while the window waits for the call
// (its adapter pulled out) ends the run as a lost port; kept online, the
// window then waits for the port.
TEST_F(ModemCom, AReadErrorWhileWaitingForTheCallIsALostPort) {
  for (const int keepOnline : {0, 1}) {
    SCOPED_TRACE(keepOnline);
    settings.keepOnline = keepOnline;
    window.ended = 0;
    boxes.shown.clear();
    ScriptedPort& modem = Modem();
    testsupport::StartWindow(window);
    RunFor(10);
    modem.readStatus = Transfer::Failed;
    modem.Incoming("\r\nCONNECT 9600\r\n");
    RunFor(1000);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to read the COM port!"});
    EXPECT_EQ(modem.Writes().size(), 2u) << "no READ: the CONNECT was never read";
    EXPECT_EQ(window.logic.CurrentRun(), nullptr) << "the run is closed";
    EXPECT_EQ(window.ended, keepOnline ? 0 : kReceiveWindowResult);
    if (keepOnline) {
      EXPECT_EQ(window.ItemText(kStatusLine), "COM port is not available!");
    }
  }
}

TEST_F(ModemCom, AModemThatRefusesTheSetUpIsReportedAndEndsTheWindow) {
  Modem({"\r\nOK\r\n", "\r\nERROR\r\n"});
  testsupport::StartWindow(window);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Failed to configure device!");
}

}  // namespace
