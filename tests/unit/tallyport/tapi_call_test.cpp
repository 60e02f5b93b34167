// A collection over a TAPI modem line, on virtual time, with a scripted
// provider: the receive window waits for the call, the answered call hands
// over the modem's serial device, the exchange runs on it, and the line is
// torn down once whoever gets there first.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collection_fakes.h"
#include "collection_run.h"
#include "run_state.h"
#include "errors.h"
#include "exchange.h"
#include "fake_telephony.h"
#include "tapi_line.h"
#include "port_access.h"
#include "receive_window.h"
#include "tallyport_fakes.h"
#include "terminal.h"

using testsupport::B;
using testsupport::Bytes;
using testsupport::FakeTelephony;
using testsupport::ScriptedPort;
using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// The call handle differs from the line handle 0x61 and the application handle 0x51, so a request
// given the wrong handle shows in the recorded text.
constexpr std::uint32_t kCall = 0x77;

// The window, virtual clock, ports, message boxes and output come from the base class. The tests
// play both outside parties: tapi.Deliver speaks for the telephony provider and Terminal for the
// device at the other end of the line.
class TapiCall : public ::testing::Test, protected testsupport::ReceiveWindowFakes {
 protected:
  void SetUp() override {
    settings = CollectorSettings{};
    settings.interfaceType = InterfaceType::ModemTapi;
    settings.viewData = 0;
    tapi.devices = {FakeTelephony::DataModem("Modem")};
    tapi.modemDevice = [this] { return ports.Open("modem of the call"); };
    // Next gives access to the port that the following Open will hand out, so it can be prepared
    // before the call connects. The pointer owns nothing and has to be fetched again for each
    // further connection.
    modem = &ports.Next();
  }
  // The window starts waiting; the call comes and is connected.
  void Connect() {
    // The order is that of a real call: the window has to be waiting before a call can arrive, and
    // the call has to be known before its state changes. FinishWaits lets the pause before READ
    // pass, so the exchange has begun when this returns.
    testsupport::StartWindow(window);
    RunFor(2000);
    tapi.Deliver(kLineAppNewCall, 0, kCall);
    tapi.Deliver(kLineCallStateMessage, kLineCallStateConnected);
    testsupport::FinishWaits(window);  // the second before READ
  }

  // The requests that tear the line down, as often as they came.
  std::vector<std::string> Teardowns() {
    // Order and repeats are kept, so comparing the whole list also catches a line that is torn
    // down twice.
    std::vector<std::string> found;
    for (const std::string& r : tapi.requests)
      if (r.rfind("lineDrop", 0) == 0 || r.rfind("lineClose", 0) == 0 || r.rfind("lineShutdown", 0) == 0)
        found.push_back(r);
    return found;
  }

  FakeTelephony tapi;
  ScriptedPort* modem = nullptr;
};

// The run is followed through its stages: waiting with the animation running, answering, taking
// over the device, exchanging records and tearing down. The list of requests and the port's log
// show that each stage begins only after the one before it.
TEST_F(TapiCall, TheConnectedCallHandsOverItsPortAndTheRecordsFollow) {
  testsupport::StartWindow(window);
  EXPECT_EQ(window.ItemText(kStatusLine), "Wait for call...");
  EXPECT_EQ(tapi.requests.back(), "lineOpenA 0 version 0x20001 privileges 0x4 media 0x10 address 0");
  RunFor(5000);
  EXPECT_EQ(window.ended, 0);
  EXPECT_GT(window.Timer(kAnimationTimer), 0);

  tapi.Deliver(kLineAppNewCall, 0, kCall);
  EXPECT_EQ(tapi.requests.back(), "lineAnswer 0x77");
  // The time is taken before the message is delivered, so the difference checked below covers
  // everything from the connection to READ.
  const std::uint32_t connected = clock.Now();
  tapi.Deliver(kLineCallStateMessage, kLineCallStateConnected);
  testsupport::FinishWaits(window);

  // The device ID did not fit the first buffer and was asked for again.
  EXPECT_EQ(tapi.deviceIdSizesOffered, (std::vector<std::uint32_t>{24, 40}));
  EXPECT_EQ(tapi.requests.back(), "lineGetIDA 0x61 address 0 call 0x77 select 0x1 comm/datamodem");
  // The line's own rate and framing stay: only time-outs and buffers are set.
  const std::vector<std::string> log = modem->Log();
  EXPECT_THAT(log, IsSupersetOf({"timeouts MAXDWORD,MAXDWORD,250,5,50", "buffers 1024/1024", "events"}));
  EXPECT_THAT(log, Not(Contains(StartsWith("settings"))));
  EXPECT_EQ(modem->Writes(), std::vector<std::string>{"READ\\r"});
  EXPECT_EQ(clock.Now() - connected, 1000u) << "READ a second after the call, and no pause after it";
  // No time passes here; only work that is already due is done. By then the waiting animation has
  // stopped and the response timer of 1000 has taken its place.
  RunFor(0);
  EXPECT_EQ(window.Timer(kAnimationTimer), -1);
  EXPECT_EQ(window.Timer(kResponseTimer), 1000);

  Terminal("ACK\r");
  Terminal(dtsim::EncodeRecord(0, B("over the line")));
  Terminal("OVER\r");
  RunFor(0);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(output.Records(), std::vector<std::string>{"over the line"});
  // The call is dropped before its line is closed, and the application is shut down last, because
  // each handle depends on the one after it in this list.
  EXPECT_EQ(Teardowns(), (std::vector<std::string>{"lineDrop 0x77", "lineClose 0x61", "lineShutdown 0x51"}));
  EXPECT_EQ(modem->Log().back(), "closed");
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TapiCall, ACallThatCannotBeTakenOverEndsTheRunWithItsError) {
  // The rows follow the course of a connection, from the missing device to the first write. Each
  // stage has its own way to fail, yet all must end the window, show one message and tear the line
  // down completely.
  const struct {
    const char* situation;
    void (*arrange)(FakeTelephony&, ScriptedPort&);
    const char* message;
  } table[] = {
      {"the line hands over no device", [](FakeTelephony& t, ScriptedPort&) { t.modemDevice = nullptr; }, "Can't get the device ID!"},
      {"the device-ID request fails", [](FakeTelephony& t, ScriptedPort&) { t.getIdResult = -1; }, "Can't get the device ID!"},
      {"the device is no character device", [](FakeTelephony&, ScriptedPort& p) { p.isCharacterDevice = false; },
       "Failed to create connection!!"},
      {"the transfer events cannot be made", [](FakeTelephony&, ScriptedPort& p) { p.eventsFail = true; },
       "Failed to initialize line!"},
      {"the request for records cannot be written", [](FakeTelephony&, ScriptedPort& p) { p.writesFail = true; },
       "Failed to write the COM port!"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    window.ended = 0;
    boxes.shown.clear();
    tapi.requests.clear();
    tapi.getIdResult = 0;
    // The first row takes the device away and the second makes the request fail, so both are put
    // back before each row. The row's own change comes last, since it needs the newly fetched
    // port.
    tapi.modemDevice = [this] { return ports.Open("modem of the call"); };
    modem = &ports.Next();
    row.arrange(tapi, *modem);

    Connect();
    RunFor(0);
    EXPECT_EQ(window.ended, kReceiveWindowResult);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{row.message});
    EXPECT_EQ(Teardowns(), (std::vector<std::string>{"lineDrop 0x77", "lineClose 0x61", "lineShutdown 0x51"}));
  }
}

// A provider that reports CONNECTED again for the connected call: the port
// under the running receiver stays, and the exchange goes on.
TEST_F(TapiCall, ASecondConnectedForTheConnectedCallIsIgnored) {
  Connect();
  Terminal("ACK\r");
  Terminal(dtsim::EncodeRecord(0, B("first")));
  RunFor(0);
  // An ignored message leaves no trace, so the test compares the number of requests before and
  // after it. The second record then proves that the receiver still works on the same port.
  const std::size_t requests = tapi.requests.size();

  tapi.Deliver(kLineCallStateMessage, kLineCallStateConnected);
  RunFor(0);
  EXPECT_EQ(tapi.requests.size(), requests) << "no second lineGetIDA";
  EXPECT_EQ(ports.opened.size(), 1u);
  EXPECT_NE(modem->Log().back(), "closed");

  Terminal(dtsim::EncodeRecord(1, B("second")));
  Terminal("OVER\r");
  RunFor(0);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(output.Records(), (std::vector<std::string>{"first", "second"}));
  // READ is followed by one ACK for each record; OVER gets no answer.
  EXPECT_EQ(modem->Writes(), (std::vector<std::string>{"READ\\r", "ACK\\r", "ACK\\r"}));
}

// The device the line handed over is closed by the failure itself, not left
// open for whatever ends the run.
TEST_F(TapiCall, ADeviceThatCannotBeTakenOverIsClosedAtOnce) {
  const struct {
    const char* situation;
    bool characterDevice;
    bool eventsFail;
    std::int32_t code;
  } table[] = {
      {"no character device", false, false, errors::kCreateConnection},
      {"no transfer events", true, true, errors::kInitializeLine},
  };
  testsupport::StartWindow(window);
  // The call is announced but never reported as connected, so the run has a call and no port yet.
  // That lets TakeCallPort be called directly for each row, without the error handling that would
  // end the run.
  tapi.Deliver(kLineAppNewCall, 0, kCall);
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    modem = &ports.Next();
    modem->isCharacterDevice = row.characterDevice;
    modem->eventsFail = row.eventsFail;
    CollectionRun& run = *window.logic.CurrentRun();
    EXPECT_EQ(TakeCallPort(run.tapiLine, {}), row.code);
    // The run must not keep the closed device, or its clean-up would close it a second time.
    EXPECT_EQ(run.port.device, nullptr);
    EXPECT_EQ(modem->Log().back(), "closed");
  }
}

// The hang-up itself tears down the line and stops the receiver, but does not end the window. The
// run lives on until the response time of 1000 has passed and the NAK meets a closed port. That
// failed write ends the window, without a second teardown, and the record received before stays in
// the output.
TEST_F(TapiCall, AHangUpDuringTheExchangeTearsTheLineDownAndTheNextWriteFails) {
  Connect();
  Terminal("ACK\r");
  Terminal(dtsim::EncodeRecord(0, B("kept")));
  RunFor(0);

  tapi.Deliver(kLineCallStateMessage, kLineCallStateDisconnected);
  EXPECT_EQ(Teardowns(), (std::vector<std::string>{"lineDrop 0x77", "lineClose 0x61", "lineShutdown 0x51"}));
  EXPECT_EQ(modem->Log().back(), "closed");
  ASSERT_NE(window.logic.CurrentRun(), nullptr);
  EXPECT_FALSE(window.logic.CurrentRun()->state.receiverRunning);

  // The terminal's silence: the NAK that follows cannot be written.
  RunFor(1000);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to write the COM port!"});
  EXPECT_EQ(Teardowns().size(), 3u) << "the run's clean-up finds the line gone";
  EXPECT_EQ(output.Records(), std::vector<std::string>{"kept"});
}

TEST_F(TapiCall, ACallThatCannotBeAnsweredIsReportedAndTheWindowWaitsForAbort) {
  testsupport::StartWindow(window);
  // The value does not fit a signed 32-bit number as written, hence the cast; it arrives as a
  // negative result, which is how TAPI reports errors.
  tapi.answerResult = static_cast<std::int32_t>(0x80000005);  // LINEERR_CALLUNAVAIL
  tapi.Deliver(kLineAppNewCall, 0, kCall);

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Failed to create connection!!");
  EXPECT_EQ(boxes.shown[0].owner, window.Handle());
  // There is no lineDrop, as the call was never answered; only the line and the application are
  // released.
  EXPECT_EQ(Teardowns(), (std::vector<std::string>{"lineClose 0x61", "lineShutdown 0x51"}));
  RunFor(10000);
  EXPECT_EQ(window.ended, 0);
  EXPECT_EQ(window.ItemText(kStatusLine), "Wait for call...");

  window.logic.Command(kAbortButton);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  // Abort ends the window but finds the line already gone, so the count stays at two.
  EXPECT_EQ(Teardowns().size(), 2u);
}

TEST_F(TapiCall, ACallerWhoHangsUpBeforeTheCallIsConnectedLeavesTheWindowWaiting) {
  testsupport::StartWindow(window);
  tapi.Deliver(kLineAppNewCall, 0, kCall);
  // The call was answered but not yet connected, so it is dropped like any other. No port was
  // opened and no READ sent, and the window shows no error and goes on waiting.
  tapi.Deliver(kLineCallStateMessage, kLineCallStateDisconnected);
  EXPECT_EQ(Teardowns(), (std::vector<std::string>{"lineDrop 0x77", "lineClose 0x61", "lineShutdown 0x51"}));
  RunFor(10000);
  EXPECT_EQ(window.ended, 0);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_TRUE(modem->Writes().empty());
}

TEST_F(TapiCall, NoDataModemLineEndsTheWindowWithItsError) {
  // The device list is replaced before the window starts, because starting it is what looks for a
  // line. With no data modem among the devices, the window ends by itself and telephony is still
  // shut down.
  tapi.devices = {FakeTelephony::VoiceOnly("Phone")};
  testsupport::StartWindow(window);
  EXPECT_EQ(window.ended, kReceiveWindowResult);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed to initialize line!"});
  EXPECT_EQ(tapi.requests.back(), "lineShutdown 0x51");
}

}  // namespace
