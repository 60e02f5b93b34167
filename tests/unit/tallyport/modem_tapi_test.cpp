// The TAPI modem line against a scripted provider: which lines are offered,
// which one a run opens, the "&Modem config" button, answers that need a
// larger buffer, and the line callback's answer and teardown.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "port_access.h"
#include "run_state.h"
#include "errors.h"
#include "modem_config.h"
#include "collection_fakes.h"
#include "fake_telephony.h"
#include "tapi_line.h"
#include "settings.h"
#include "startup.h"
#include "tallyport_fakes.h"

namespace {

using testsupport::FakeDeviceChoiceDialog;
using testsupport::FakeMessageBoxes;
using testsupport::FakeTelephony;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// A fixture whose tests script the fake provider, run the code and then read back the requests it
// recorded. ConfigureModem is handed chosenLine but not tapiLine, so a choice reaches a later run
// through chosenLine alone.
class ModemTapiTest : public ::testing::Test {
 protected:
  // A fresh line state, as a new run has.
  void FreshLineState() { tapiLine = TapiLineState{}; }

  // Device numbers of the lines kept by the last listing; entries of modemLines past
  // modemLineCount are not part of the list.
  std::vector<std::uint32_t> ListedLines() {
    return {tapiLine.modemLines, tapiLine.modemLines + tapiLine.modemLineCount};
  }

  // Appends to the list and numbers the names from 0, so "Modem 2" is device 2 only when no device
  // stood in the list before the call.
  void AddDataModems(int count) {
    for (int i = 0; i < count; ++i) tapi.devices.push_back(FakeTelephony::DataModem("Modem " + std::to_string(i)));
  }

  // The line a run opens: the device named in its lineOpenA request.
  std::string OpenedLine() {
    // Without this, a lineOpenA left from an earlier run would be found first and its device
    // returned.
    tapi.requests.clear();
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(OpenTapiLine(tapiLine, port, chosenLine), 1);
    // "lineOpenA " is 10 characters long, so the device number runs from index 10 to the next
    // space: "lineOpenA 2 version ..." has that space at 11 and yields "2".
    for (const std::string& r : tapi.requests)
      if (r.rfind("lineOpenA ", 0) == 0) return r.substr(10, r.find(' ', 10) - 10);
    // No device number reads like this, so a run that opened nothing fails the caller's comparison
    // with a readable value.
    return "none";
  }

  FakeTelephony tapi;
  FakeDeviceChoiceDialog choice;
  FakeMessageBoxes boxes;
  WindowHandle owner = reinterpret_cast<WindowHandle>(0x4242);
  std::int32_t chosenLine = 0;  // the program's choice, as its context keeps it
  const ErrorReporting reporting = ErrorReportingOf(CollectorSettings{});  // messages on
  PortState port;          // the run's port
  TapiLineState tapiLine;  // the run's line
};

TEST_F(ModemTapiTest, ListsTheDataModemLinesInDeviceOrder) {
  // Device numbers are positions in this list: the phone is 0 and the modems are 1 to 3.
  tapi.devices = {FakeTelephony::VoiceOnly("Phone"), FakeTelephony::DataModem("Modem A"),
                  FakeTelephony::DataModem("Modem B"), FakeTelephony::DataModem("Modem C")};
  // Device 2 agrees on no version, so its capabilities are never asked for and it is left out,
  // though the enumeration goes on to device 3.
  tapi.devices[2].negotiates = false;
  tapi.devices[3].version = 0x20000;

  EXPECT_EQ(ListModemLines(tapiLine), 1);
  // Device 0 drops out for taking no data-modem calls, device 2 for the failed negotiation. What
  // remains are device numbers, not positions among the modems.
  EXPECT_THAT(ListedLines(), ElementsAre(1u, 3u));
  // Each device is negotiated first; its capabilities are read with the
  // version agreed, and read again when the name did not fit.
  EXPECT_THAT(tapi.requests, ElementsAreArray<std::string>({"lineInitializeExA Tallyport version 0x20002",
                                         "lineNegotiateAPIVersion 0 0x10004..0x20002",
                                         "lineGetDevCapsA 0 version 0x20001", "lineGetDevCapsA 0 version 0x20001",
                                         "lineNegotiateAPIVersion 1 0x10004..0x20002",
                                         "lineGetDevCapsA 1 version 0x20001", "lineGetDevCapsA 1 version 0x20001",
                                         "lineNegotiateAPIVersion 2 0x10004..0x20002",
                                         "lineNegotiateAPIVersion 3 0x10004..0x20002",
                                         "lineGetDevCapsA 3 version 0x20000", "lineGetDevCapsA 3 version 0x20000"}));
  // Two offers for each device that negotiated: 268 bytes first, then exactly what its whole
  // answer takes. Device 2 adds none.
  EXPECT_THAT(tapi.capsSizesOffered, ElementsAre(268u, tapi.CapsSize(0), 268u, tapi.CapsSize(1), 268u,
                                                 tapi.CapsSize(3)));
  // The version kept is the one agreed with device 3, the last to negotiate, not the 0x20002
  // offered as the upper bound.
  EXPECT_EQ(tapiLine.apiVersion, 0x20000u);
}

// Different causes, one result: whether TAPI fails, the list is empty or nothing in it is usable,
// the run gets kInitializeLine and no line is opened.
TEST_F(ModemTapiTest, NoUsableLineIsAFailureToInitialiseTheLine) {
  const struct {
    const char* situation;
    std::vector<FakeTelephony::Device> devices;
    std::int32_t initializeResult;
    // When false, initialisation reports success without storing a device count. That has to count
    // as no devices, even though the list holds a usable modem.
    bool writesDeviceCount;
  } table[] = {
      {"TAPI cannot be initialised", {FakeTelephony::DataModem("Modem")}, kLineErrOperationUnavail, true},
      {"no line device at all", {}, 0, true},
      {"no line takes data-modem calls", {FakeTelephony::VoiceOnly("Phone")}, 0, true},
      {"success without a device count", {FakeTelephony::DataModem("Modem")}, 0, false},
      {"capabilities unreadable before a data-modem line was found",
       {FakeTelephony::VoiceOnly("Phone"), {"Broken", kLineMediaModeDataModem, true, 0x20001, 0},
        FakeTelephony::DataModem("Modem")},
       0,
       true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    // A new state for each row, so that no line count or handle from the row before can decide
    // this one.
    FreshLineState();
    tapi.devices = row.devices;
    tapi.initializeResult = row.initializeResult;
    tapi.writesDeviceCount = row.writesDeviceCount;
    tapi.requests.clear();

    EXPECT_EQ(OpenTapiLine(tapiLine, port, chosenLine), errors::kInitializeLine);
    EXPECT_EQ(tapiLine.modemLineCount, 0);
    EXPECT_THAT(tapi.requests, ::testing::Not(::testing::Contains(::testing::HasSubstr("lineOpenA"))));
    // The enumeration stops at the unreadable device.
    EXPECT_THAT(tapi.requests, ::testing::Not(::testing::Contains("lineNegotiateAPIVersion 2 0x10004..0x20002")));
  }
}

// The unreadable device ends the enumeration here too, but with one line already found the listing
// succeeds. Modem C, device 2, is usable and still is not reached.
TEST_F(ModemTapiTest, AnUnreadableLineAfterADataModemLineEndsTheListWithTheLinesFound) {
  tapi.devices = {FakeTelephony::DataModem("Modem A"), {"Broken", kLineMediaModeDataModem, true, 0x20001, 0},
                  FakeTelephony::DataModem("Modem C")};
  EXPECT_EQ(ListModemLines(tapiLine), 1);
  EXPECT_THAT(ListedLines(), ElementsAre(0u));
  EXPECT_THAT(tapi.requests, ::testing::Not(::testing::Contains("lineNegotiateAPIVersion 2 0x10004..0x20002")));
}

// The list holds at most six lines. Picks count from 0, so 5 is the last one offered, and opening
// device 5 shows that the last place in the list works.
TEST_F(ModemTapiTest, OfSevenDataModemLinesTheFirstSixAreOfferedAndUsable) {
  AddDataModems(7);
  choice.pick = 5;
  ConfigureModem(owner, chosenLine, reporting);

  EXPECT_THAT(choice.items, ElementsAre("Modem 0", "Modem 1", "Modem 2", "Modem 3", "Modem 4", "Modem 5"));
  EXPECT_EQ(OpenedLine(), "5");
  EXPECT_EQ(tapiLine.modemLineCount, 6);
}

// The choice is kept as a position among the data-modem lines, not as a device number. With the
// phone as device 0, pick 1 means Modem B, which is device 2: chosenLine becomes 1 while the
// requests name 2.
TEST_F(ModemTapiTest, TheLineChosenInModemConfigIsUsedByEveryFollowingRun) {
  tapi.devices = {FakeTelephony::VoiceOnly("Phone"), FakeTelephony::DataModem("Modem A"),
                  FakeTelephony::DataModem("Modem B")};
  choice.pick = 1;
  ConfigureModem(owner, chosenLine, reporting);

  EXPECT_THAT(choice.owners, ElementsAre(owner));
  EXPECT_THAT(choice.items, ElementsAre("Modem A", "Modem B"));
  // Nothing has been chosen yet, so the dialog opens on position 0, the initial value of
  // chosenLine.
  EXPECT_EQ(choice.selectedAtOpening, 0);
  // The line's own dialog for the chosen device, then TAPI is shut down.
  EXPECT_THAT(tapi.requests, ::testing::Contains("lineConfigDialogA 2 comm/datamodem"));
  EXPECT_EQ(tapi.requests.back(), "lineShutdown 0x51");
  EXPECT_EQ(tapiLine.lineApp, 0u);
  EXPECT_THAT(boxes.shown, IsEmpty());

  // Two runs, because opening a line must not use up or reset the choice.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(OpenedLine(), "2");
    EXPECT_THAT(tapi.requests, ::testing::Contains("lineOpenA 2 version 0x20001 privileges 0x4 media 0x10 address 2"));
    ShutdownTapi(tapiLine);
  }

  // Shown again, the dialog selects the line chosen.
  choice.pick.reset();
  // With no pick the dialog closes without OK. It must open on the earlier choice and leave that
  // choice as it was.
  ConfigureModem(owner, chosenLine, reporting);
  EXPECT_EQ(choice.selectedAtOpening, 1);
  EXPECT_EQ(chosenLine, 1);
}

TEST_F(ModemTapiTest, ModemConfigCases) {
  const struct {
    const char* situation;
    int dataModems;
    std::optional<int> pick;
    std::int32_t configDialogResult;
    std::size_t choicesShown;
    // A null pointer means that the line's own dialog must not be requested at all.
    const char* configDialog;  // the request for the line's own dialog, or nullptr
    std::vector<std::string> messages;
  } table[] = {
      {"one line: no choice to make", 1, std::nullopt, 0, 0, "lineConfigDialogA 0 comm/datamodem", {}},
      {"the line's dialog fails", 1, std::nullopt, -1, 0, "lineConfigDialogA 0 comm/datamodem",
       {"Failed to configure device!"}},
      {"the choice is closed without OK", 2, std::nullopt, 0, 1, nullptr, {}},
      {"no data-modem line", 0, std::nullopt, 0, 0, nullptr, {}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    FreshLineState();
    tapi.devices.clear();
    AddDataModems(row.dataModems);
    // A voice line is present in each row. It must not count towards the choice, so one modem plus
    // the phone still shows no choice dialog, and the phone alone gives nothing to configure.
    tapi.devices.push_back(FakeTelephony::VoiceOnly("Phone"));
    tapi.configDialogResult = row.configDialogResult;
    tapi.requests.clear();
    choice.owners.clear();
    choice.pick = row.pick;
    boxes.shown.clear();

    ConfigureModem(owner, chosenLine, reporting);

    EXPECT_EQ(choice.owners.size(), row.choicesShown);
    std::vector<std::string> dialogs;
    for (const std::string& r : tapi.requests)
      if (r.rfind("lineConfigDialogA", 0) == 0) dialogs.push_back(r);
    EXPECT_EQ(dialogs, row.configDialog ? std::vector<std::string>{row.configDialog} : std::vector<std::string>{});
    EXPECT_EQ(boxes.Texts(), row.messages);
    // A message has to belong to the window that asked for the configuration.
    for (const auto& box : boxes.shown) EXPECT_EQ(box.owner, owner);
    // Each way out, including a closed choice and an empty list, must end by shutting TAPI down.
    EXPECT_EQ(tapi.requests.back(), "lineShutdown 0x51");
    EXPECT_EQ(tapiLine.lineApp, 0u);
    EXPECT_EQ(chosenLine, 0);
  }
}

TEST_F(ModemTapiTest, AChosenLineThatIsNoLongerUsableGivesWayToTheFirst) {
  const struct {
    const char* situation;
    // Applied after the choice is made and before the run opens its line, so the stored position 2
    // no longer leads to a usable line. Listing a device takes two capability queries; allowing
    // only two makes the third, for the name, fail.
    void (*change)(FakeTelephony&);
  } table[] = {
      // Listed at the start of the run, but its name can no longer be read.
      {"capabilities unreadable", [](FakeTelephony& t) { t.devices[2].readableQueries = 2; }},
      {"gone from the list", [](FakeTelephony& t) { t.devices.pop_back(); }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    FreshLineState();
    tapi.devices.clear();
    AddDataModems(3);
    choice.pick = 2;
    ConfigureModem(owner, chosenLine, reporting);
    ASSERT_EQ(chosenLine, 2);

    row.change(tapi);
    // The run falls back to the first line instead of failing, both when device 2 is unreadable
    // and when only positions 0 and 1 are left.
    EXPECT_EQ(OpenedLine(), "0");
    ShutdownTapi(tapiLine);
  }
}

TEST_F(ModemTapiTest, ALineThatCannotBeOpenedFailsTheRun) {
  AddDataModems(1);
  tapi.openResult = static_cast<std::int32_t>(0x80000048);  // LINEERR_NOMEM
  EXPECT_EQ(OpenTapiLine(tapiLine, port, chosenLine), errors::kInitializeLine);
  // The handle must stay 0 after a failed open, since the clean-up goes by it to know whether
  // there is a line to close.
  EXPECT_EQ(tapiLine.lineHandle, 0u);
}

TEST_F(ModemTapiTest, AnAnswerTooLargeForItsBufferIsAskedAgainWithALargerOne) {
  const struct {
    const char* situation;
    bool namesNeededSize;
    // The whole answer takes 276 bytes. If the provider names that size, the second offer is
    // exact; otherwise the offers grow as 24, 124, 224, 324, and 324 is the first that is large
    // enough.
    std::vector<std::uint32_t> sizes;
  } table[] = {
      {"the size needed is named", true, {24, 276}},
      {"no size named: 100 bytes more each time", false, {24, 124, 224, 324}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    FreshLineState();
    tapi.devices = {FakeTelephony::DataModem("Modem A")};  // 268 + 8 bytes in all
    tapi.devices[0].namesNeededSize = row.namesNeededSize;
    ASSERT_EQ(ListModemLines(tapiLine), 1);
    // The listing has made capability queries of its own; only those of the name query are to be
    // counted.
    tapi.capsSizesOffered.clear();

    std::string name;
    EXPECT_EQ(GetLineName(tapiLine, 0, name), 1);
    EXPECT_EQ(name, "Modem A");
    EXPECT_EQ(tapi.capsSizesOffered, row.sizes);
    ShutdownTapi(tapiLine);
  }
}

// A provider that is never satisfied, or wants more than a mebibyte, fails
// the request rather than holding the line in a loop or a huge buffer.
TEST_F(ModemTapiTest, AnAnswerIsAskedForAgainAtMost16TimesAndUpTo1MiB) {
  const struct {
    const char* situation;
    bool deviceId;  // the device-ID request, else the line-name query
    // How many answers come back too short before a whole one is given: 15 makes the 16th try
    // succeed, and 1000 lies far beyond the limit.
    int shortAnswers;
    std::uint32_t wholeSize;  // what the whole answer takes; 0: the usual
    bool answered;
    std::size_t tries;
  } table[] = {
      {"line name: fits at the 16th try", false, 15, 0, true, 16},
      {"line name: never fits", false, 1000, 0, false, 16},
      {"line name: 1 MiB", false, 0, kLargestAnswer, true, 2},
      {"line name: more than 1 MiB", false, 0, kLargestAnswer + 1, false, 1},
      {"device ID: fits at the 16th try", true, 15, 0, true, 16},
      {"device ID: never fits", true, 1000, 0, false, 16},
      {"device ID: 1 MiB", true, 0, kLargestAnswer, true, 2},
      {"device ID: more than 1 MiB", true, 0, kLargestAnswer + 1, false, 1},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.situation);
    FreshLineState();
    tapi.devices = {FakeTelephony::DataModem("Modem A")};
    // Back to the usual answers before the line is opened, because opening makes queries too and
    // would otherwise meet the limits set by the row before.
    tapi.shortAnswers = 0;
    tapi.deviceIdSize = 40;
    ASSERT_EQ(OpenTapiLine(tapiLine, port, chosenLine), 1);
    tapi.capsSizesOffered.clear();
    tapi.deviceIdSizesOffered.clear();
    tapi.shortAnswers = row.shortAnswers;
    tapi.modemDevice = [] { return std::make_unique<testsupport::ScriptedPort>(); };
    std::vector<std::uint32_t>* offered = &tapi.capsSizesOffered;
    bool answered;
    if (row.deviceId) {
      if (row.wholeSize) tapi.deviceIdSize = row.wholeSize;
      answered = GetLineCommHandle(tapiLine, {}) == 1;
      offered = &tapi.deviceIdSizesOffered;
    } else {
      // The whole answer is the fixed part, the name and its terminating zero, hence the 1 taken
      // off: the name is sized so that the total is exactly wholeSize.
      if (row.wholeSize) tapi.devices[0].name = std::string(row.wholeSize - kLineDevCapsSize - 1, 'n');
      std::string name;
      answered = GetLineName(tapiLine, 0, name) == 1;
    }
    EXPECT_EQ(answered, row.answered);
    // A named size of exactly 1 MiB is offered on the second try. One byte more is refused after
    // the first, without a buffer of that size being offered.
    EXPECT_EQ(offered->size(), row.tries);
    EXPECT_LE(*std::max_element(offered->begin(), offered->end()), kLargestAnswer);
    if (!row.answered) {
      EXPECT_EQ((row.deviceId ? tapiLine.deviceId : tapiLine.devCaps).size(), 0u) << "released";
    }
    port = PortState{};
    ShutdownTapi(tapiLine);
  }
}

TEST_F(ModemTapiTest, ALineNameIsCutAfter200Bytes) {
  // Two different letters show which part survives: all 150 of the first and 50 of the second make
  // up the 200 bytes kept.
  tapi.devices = {FakeTelephony::DataModem(std::string(150, 'a') + std::string(100, 'b'))};
  ASSERT_EQ(ListModemLines(tapiLine), 1);
  std::string name;
  EXPECT_EQ(GetLineName(tapiLine, 0, name), 1);
  EXPECT_EQ(name, std::string(150, 'a') + std::string(50, 'b'));
}

// A line that was listed keeps its place in the choice even without a name; leaving it out would
// shift the positions that a pick refers to.
TEST_F(ModemTapiTest, TheChoiceListsALineWhoseNameCannotBeReadByItsDeviceNumber) {
  AddDataModems(2);
  tapi.devices[1].readableQueries = 2;  // listed, then unreadable
  choice.pick = 0;
  ConfigureModem(owner, chosenLine, reporting);
  EXPECT_THAT(choice.items, ElementsAre("Modem 0", "Line device 1"));
}

// The line of a run: it reports its call to the receive window's logic.
class LineCallbackTest : public ModemTapiTest {
 protected:
  static constexpr std::uint32_t kCall = 0x77;

  void SetUp() override {
    ModemTapiTest::SetUp();
    AddDataModems(1);
    // Must be set before Start, which opens the port of the interface chosen in the settings.
    window.context.settings.interfaceType = InterfaceType::ModemTapi;
    window.logic.Start();
    // Line() dereferences the current run. A fatal failure in SetUp keeps the test body from
    // running without one.
    ASSERT_NE(window.logic.CurrentRun(), nullptr);
    // Drops the requests made while opening, so each test sees just what its messages cause.
    tapi.requests.clear();
  }

  // The line of the window's run.
  TapiLineState& Line() { return window.logic.CurrentRun()->tapiLine; }

  testsupport::VirtualClock clock;
  // Destroyed before the clock and before the fakes of the base fixture, so they still exist while
  // the window and its run are torn down.
  testsupport::FakeWindow window;
};

TEST_F(LineCallbackTest, ANewCallIsAnsweredAndKept) {
  // The parameters of a new-call message are the address, 0 here, and then the call's handle.
  tapi.Deliver(kLineAppNewCall, 0, kCall);
  EXPECT_THAT(tapi.requests, ElementsAre("lineAnswer 0x77"));
  EXPECT_EQ(Line().callHandle, kCall);
  EXPECT_EQ(Line().callAddress, 0u);
  EXPECT_THAT(boxes.shown, IsEmpty());
}

TEST_F(LineCallbackTest, ACallThatCannotBeAnsweredTearsTheLineDownAndIsReported) {
  tapi.answerResult = static_cast<std::int32_t>(0x80000005);  // LINEERR_CALLUNAVAIL
  tapi.Deliver(kLineAppNewCall, 0, kCall);

  // There is no lineDrop, as the unanswered call was not kept; the line is closed before TAPI is
  // shut down.
  EXPECT_THAT(tapi.requests, ElementsAre("lineAnswer 0x77", "lineClose 0x61", "lineShutdown 0x51"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Failed to create connection!!");
  EXPECT_EQ(Line().callHandle, 0u);
  EXPECT_EQ(Line().lineHandle, 0u);
  EXPECT_EQ(Line().lineApp, 0u);
}

TEST_F(LineCallbackTest, AHangUpTearsTheLineDownOnceThoughShutdownRunsAgain) {
  tapi.Deliver(kLineAppNewCall, 0, kCall);
  // Set by hand, so that finding it false below proves that the hang-up stopped the receiver.
  window.logic.CurrentRun()->state.receiverRunning = true;
  tapi.requests.clear();

  tapi.Deliver(kLineCallStateMessage, kLineCallStateDisconnected);
  // The callback has already cleared the handles, so this second shutdown finds nothing to release
  // and adds no request.
  ShutdownTapi(Line());  // the run's own clean-up

  EXPECT_THAT(tapi.requests, ElementsAre("lineDrop 0x77", "lineClose 0x61", "lineShutdown 0x51"));
  EXPECT_FALSE(window.logic.CurrentRun()->state.receiverRunning);
  EXPECT_EQ(Line().callHandle, 0u);
  EXPECT_EQ(Line().devCaps.size(), 0u);
}

TEST_F(LineCallbackTest, OtherMessagesAndCallStatesAreIgnored) {
  // An offered call is not answered on its state message; the answer belongs to the new-call
  // message, and a second one here would be wrong.
  tapi.Deliver(kLineCallStateMessage, 0x2);  // LINECALLSTATE_OFFERING
  tapi.Deliver(12, 0x1001, 0);               // LINE_REPLY
  EXPECT_THAT(tapi.requests, IsEmpty());
  EXPECT_EQ(Line().lineHandle, FakeTelephony::kLine);
}

// A message carries the line it belongs to: a line takes its call in the
// state it was opened in, and a message for no line of ours is dropped.
TEST_F(ModemTapiTest, MessagesReachTheLineTheyBelongTo) {
  AddDataModems(1);
  TapiLineState listing;  // as "&Modem config" uses TAPI: no line open
  ASSERT_EQ(ListModemLines(listing), 1);
  tapi.requests.clear();
  tapi.Deliver(kLineAppNewCall, 0, 0x77);
  EXPECT_THAT(tapi.requests, IsEmpty());
  ShutdownTapi(listing);

  TapiLineState line;
  ASSERT_EQ(OpenTapiLine(line, port, 0), 1);
  tapi.Deliver(kLineAppNewCall, 0, 0x77);
  EXPECT_EQ(line.callHandle, 0x77u);
  // The fixture's own line state stays untouched, which shows that the call went to the state
  // passed to OpenTapiLine.
  EXPECT_EQ(tapiLine.callHandle, 0u);
  ShutdownTapi(line);
}

// A provider may report CONNECTED again for a call whose port the receiver
// already reads: only the first is handed on, in every run.
TEST_F(ModemTapiTest, CallConnectedIsHandedOnOncePerCall) {
  struct CountingEvents : LinkEvents {
    void CallConnected() override { ++connected; }
    void LineDropping() override {}
    void CallFailed(std::int32_t) override {}
    int connected = 0;
  } events;
  AddDataModems(1);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(OpenTapiLine(tapiLine, port, chosenLine, &events), 1);
    tapi.Deliver(kLineAppNewCall, 0, 0x77);
    tapi.Deliver(kLineCallStateMessage, kLineCallStateConnected);
    tapi.Deliver(kLineCallStateMessage, kLineCallStateConnected);
    // The counter runs on across runs: 1 after the first, 2 after the second. A repeat handed on
    // would make it too high, and a mark surviving into the second run would leave it at 1.
    EXPECT_EQ(events.connected, run);
    ShutdownTapi(tapiLine);  // the end of the run
  }
}

// A choice made in another context does not carry over: the program
// starts with the first line chosen.
TEST_F(ModemTapiTest, TheProgramStartsWithTheFirstLineChosen) {
  AddDataModems(2);
  choice.pick = 1;
  ConfigureModem(owner, chosenLine, reporting);
  // Without a choice other than the first, the check at the end would prove nothing.
  ASSERT_EQ(chosenLine, 1);

  testsupport::DriveFolder drives;
  drives.MakeDirectory("C:\\Tallyport");
  testsupport::FakeProgramShell shell;
  // No valid position, so the test also fails if the settings dialog is never shown.
  std::int32_t chosenAtStart = -1;
  shell.settingsDialog = [&chosenAtStart](ProgramContext& context) {
    chosenAtStart = context.chosenModemLine;
    return kSettingsCancelled;
  };
  RunTallyport("");
  EXPECT_EQ(chosenAtStart, 0);
}

}  // namespace
