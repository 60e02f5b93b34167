// The card terminal simulator's core against a till-role driver, both on
// virtual time and joined by an in-process cable: each behaviour as the till
// sees it.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "card_terminal.h"
#include "driver_rig.h"

using namespace std::chrono_literals;

namespace {

// A driver in the till's role and the terminal, sharing one virtual clock and joined by two
// in-memory wires. A test sets the options, calls Pay and then compares Outcome, the log, `ends`
// or the raw writes in `toTill`.
struct Session {
  explicit Session(TerminalOptions options, bool queryRep = false) : till(true) {
    options.device = "sim";
    terminal = new CardTerminal(&till.root, options, [this](const std::string& line) { log.push_back(line); });
    terminal->onTransactionEnd = [this](bool ok) { ends.push_back(ok); };
    // The cable: what one side writes, the other receives.
    till.wire.onWrite = [this](const std::uint8_t* d, std::size_t n) { simWire.Deliver(Bytes(d, d + n)); };
    // Recorded before delivery, so the list keeps the order of writing even if the till answers
    // from within Deliver.
    simWire.onWrite = [this](const std::uint8_t* d, std::size_t n) {
      toTill.push_back({till.loop.Elapsed().count(), Bytes(d, d + n)});
      till.wire.Deliver(Bytes(d, d + n));
    };
    EXPECT_TRUE(terminal->Start(simWire.Opener()));
    till.Requete(queryRep);
  }

  // The till pays; returns once it has heard the end or `limit` has passed.
  void Pay(std::chrono::milliseconds limit = 20s) {
    till.driver->CONNECT();
    till.driver->START();
    // Moves virtual time in 10 ms steps and looks at the events after each one. Whatever else
    // happens within the step that brings the end is therefore recorded too.
    for (auto waited = 0ms; waited < limit && !Over(); waited += 10ms) till.loop.AdvanceBy(10ms);
  }
  // Looks at the events without taking them. Those of an earlier payment would end the next Pay
  // before it moves the clock, so a test has to take them in between.
  bool Over() const {
    for (const auto& e : till.events)
      if (e == "fin:2" || e.rfind("erreur:", 0) == 0) return true;
    return false;
  }
  // Empties the event list and drops the "etape:" progress entries, which leaves the ends and
  // errors in the order they came.
  std::vector<std::string> Outcome() {
    std::vector<std::string> kept;
    for (const auto& e : till.TakeEvents())
      if (e.rfind("etape:", 0) != 0) kept.push_back(e);
    return kept;
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  DriverRig till;
  MemoryWire simWire;
  CardTerminal* terminal = nullptr;
  std::vector<std::string> log;
  std::vector<bool> ends;
  std::vector<std::pair<long long, Bytes>> toTill;  // (virtual ms, bytes) as the terminal wrote them
};

// queryRep stays false, so the till asks for the short response: a status arrives, while Reponse()
// stays empty. The 700 ms is a lower bound on virtual time, so the test itself doesn't wait.
TEST(CardTerminal, AnswersAShortRequestAfterTheDelay) {
  TerminalOptions options;
  options.delayMs = 700;
  Session s(options);
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(s.till.driver->Stat(), '0');
  EXPECT_EQ(s.till.driver->Reponse(), "");
  EXPECT_GE(s.till.loop.Elapsed(), 700ms);
  EXPECT_EQ(s.ends, std::vector<bool>{true});
  EXPECT_TRUE(s.Logged("rx 05"));
  EXPECT_TRUE(s.Logged("tx 06"));
  EXPECT_TRUE(s.Logged("request: till 5, amount 12.50, currency 978, mode 1, type 0, short response"));
}

TEST(CardTerminal, ExtendedResponseWithTheChosenStatusAndText) {
  TerminalOptions options;
  options.status = '2';
  options.response = "SOLDE INSUFFISANT";
  Session s(options, true);
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(s.till.driver->Stat(), '2');
  // The comparison is exact: 38 blanks come before the text, and nothing may follow it.
  EXPECT_EQ(s.till.driver->Reponse(), std::string(38, ' ') + "SOLDE INSUFFISANT");
}

TEST(CardTerminal, ServesOneTransactionAfterAnother) {
  Session s(TerminalOptions{});
  s.Pay();
  // Without this the old "fin:2" would make the second Pay return at once.
  s.till.TakeEvents();
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(s.ends, (std::vector<bool>{true, true}));
}

// Each fault gets a new session, and its two payments show that the fault lasts rather than
// striking once. In the silent case the terminal still logs the till's ENQ (05), which proves that
// it heard the till and chose not to answer.
TEST(CardTerminal, Faults) {
  const struct {
    const char* name;
    void (*set)(TerminalOptions&);
    std::vector<std::string> till;
    const char* logged;
  } cases[] = {
      {"refuse ENQ", [](TerminalOptions& o) { o.refuseEnq = true; }, {"erreur:6:Erreur d'hote occupé"}, "ENQ refused"},
      {"refuse the frame", [](TerminalOptions& o) { o.refuseFrame = true; },
       {"erreur:8:Erreur de validité de transmission"}, "request frame refused"},
      {"silent", [](TerminalOptions& o) { o.silent = true; },
       {"erreur:7:Erreur de Time out (mode maitre, etat>1)"}, "rx 05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalOptions options;
    c.set(options);
    Session s(options);
    s.Pay();
    // Also clears the events, so that the second payment below is judged by its own.
    EXPECT_EQ(s.Outcome(), c.till);
    EXPECT_TRUE(s.Logged(c.logged));
    // Nothing strays onto the line afterwards, and the next payment meets the same fault.
    const auto sent = s.toTill.size();
    s.till.loop.AdvanceBy(10s);
    EXPECT_EQ(s.toTill.size(), sent);
    s.Pay();
    EXPECT_EQ(s.Outcome(), c.till);
  }
}

// The till reports the bad check byte, yet the transaction goes on: the repeated frame leads to
// "fin:2", and `ends` has a single true for the whole exchange.
TEST(CardTerminal, BadLrcOnceThenTheRightFrameAgain) {
  TerminalOptions options;
  options.badLrcOnce = true;
  Session s(options, true);
  s.Pay();
  // Pay stops at an "erreur:" event as well, but the repeat takes no virtual time of its own, so
  // "fin:2" arrives within the same 10 ms step and is in the list.
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "erreur:8:Erreur de validité de transmission", "fin:2"}));
  EXPECT_EQ(s.till.driver->Stat(), '0');
  EXPECT_EQ(s.ends, std::vector<bool>{true});
  s.Pay();  // only once per run
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
}

// A short response frame of 28 bytes, cut at 10, goes out as 10 + 10 + 8. The terminal's ACK and
// ENQ are earlier writes of their own, so the first write that begins with STX is the first piece.
TEST(CardTerminal, ResponseInPiecesWithPauses) {
  TerminalOptions options;
  options.chunkSize = 10;
  options.chunkPauseMs = 40;
  Session s(options);
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
  const auto frame = std::find_if(s.toTill.begin(), s.toTill.end(), [](const auto& w) { return w.second[0] == A_STX; });
  ASSERT_LE(frame + 3, s.toTill.end());
  std::vector<std::size_t> sizes;
  std::vector<long long> gaps;
  for (auto w = frame; w != frame + 3; ++w) {
    sizes.push_back(w->second.size());
    // Virtual time makes the pauses exact, so they can be compared for equality with 40 ms; the
    // first piece has no gap before it.
    if (w != frame) gaps.push_back(w->first - (w - 1)->first);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 8}));
  EXPECT_EQ(gaps, (std::vector<long long>{40, 40}));
}

// Control bytes are paced like the frame. The time from the first write to the last is at least 83
// x 9 = 747 ms, a lower bound because the ENQ and the EOT add pauses of their own.
TEST(CardTerminal, SlowBytes) {
  TerminalOptions options;
  options.byteDelayMs = 9;
  Session s(options, true);
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
  for (const auto& [when, bytes] : s.toTill) EXPECT_EQ(bytes.size(), 1u);
  // The 83-byte frame alone takes 83 pauses.
  EXPECT_GE(s.toTill.back().first - s.toTill.front().first, 83 * 9);
}

// Drives the till by hand, since Pay would run past the moment of interest. With a 20 ms pause the
// NAK is not yet out at 10 ms but is by 40 ms, and the end may be reported only then.
TEST(CardTerminal, ReportsTheEndOnlyAfterTheLastByteLeft) {
  TerminalOptions options;
  options.byteDelayMs = 20;
  options.refuseEnq = true;
  Session s(options);
  s.till.driver->CONNECT();
  s.till.driver->START();
  s.till.loop.AdvanceBy(10ms);
  EXPECT_TRUE(s.ends.empty());  // the NAK still waits for its pause
  s.till.loop.AdvanceBy(30ms);
  EXPECT_EQ(s.ends, std::vector<bool>{false});
  ASSERT_FALSE(s.toTill.empty());
  EXPECT_EQ(s.toTill.back().second, Bytes{A_NAK});
}

// The simulator against a till played byte by byte, so a fault shows as the
// exact bytes the terminal puts on the line, whatever a till makes of them.
struct ScriptedLine {
  struct Step {
    Bytes fromTill;  // delivered first (nothing when empty)
    std::chrono::milliseconds wait;
    Bytes heard;     // all the terminal sent meanwhile
  };

  // Overwrites the caller's delay with 100 ms, so scripts can rely on the terminal's ENQ coming
  // exactly 100 ms after the till's EOT.
  explicit ScriptedLine(TerminalOptions options) {
    options.device = "sim";
    options.delayMs = 100;
    terminal = new CardTerminal(&root, options, [this](const std::string& line) { log.push_back(line); });
    terminal->onTransactionEnd = [this](bool ok) { ends.push_back(ok); };
    terminal->onHangup = [this] { hungUp = true; };
    wire.onWrite = [this](const std::uint8_t* d, std::size_t n) { sent.insert(sent.end(), d, d + n); };
    EXPECT_TRUE(terminal->Start(wire.Opener()));
  }

  // Can be called several times on one line: the clock and the terminal's state carry on from the
  // last step.
  void Play(const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      if (!steps[i].fromTill.empty()) wire.Deliver(steps[i].fromTill);
      // Runs work that is already due, so a step with a wait of 0 ms still gets its answer.
      loop.RunPending();
      loop.AdvanceBy(steps[i].wait);
      // Takes the bytes and leaves `sent` empty, so a stray byte fails the step in which it
      // appears and isn't counted again in the next.
      EXPECT_EQ(std::exchange(sent, {}), steps[i].heard);
    }
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  TVirtualEventLoop loop;
  TComponent root{nullptr};
  MemoryWire wire;
  CardTerminal* terminal = nullptr;
  std::vector<std::string> log;
  std::vector<bool> ends;
  Bytes sent;
  bool hungUp = false;
};

TEST(CardTerminal, FaultsAroundTheResponse) {
  const Bytes response = Reponse05('0', true, "PAIEMENT ACCEPTE");
  Bytes damaged = response;
  // Turns the status '0' (0x30) into '1' (0x31) and leaves the check byte as it was, so the frame
  // no longer matches it and the till has reason to answer NAK.
  damaged[3] ^= 0x01;
  // The terminal stops after 10 bytes when it dies or hangs up in the response.
  const Bytes firstPiece = Slice(response, 0, 10);
  using Steps = std::vector<ScriptedLine::Step>;
  // ENQ, the extended request, EOT, and the cardholder's wait: the terminal's ENQ.
  const Steps request = {{{A_ENQ}, 0ms, {A_ACK}}, {Requete05('1'), 0ms, {A_ACK}}, {{A_EOT}, 100ms, {A_ENQ}}};
  // Each row continues after the terminal's ENQ. `ends` stays empty when the response was cut off
  // or never sent, whereas a lost EOT still counts as a good end because the till had
  // acknowledged. In the unanswered-copy row 2499 ms brings just the copy, and 1 ms more completes
  // the 2500 ms after which the EOT goes out anyway.
  const struct {
    const char* name;
    void (*set)(TerminalOptions&);
    Steps steps;  // after `request`
    const char* logged;
    std::vector<bool> ends;
    bool hungUp;
    bool acknowledged;
  } cases[] = {
      {"no fault", [](TerminalOptions&) {}, {{{A_ACK}, 0ms, response}, {{A_ACK}, 0ms, {A_EOT}}},
       "response acknowledged by the till", {true}, false, true},
      {"EOT dropped", [](TerminalOptions& o) { o.noEot = true; },
       {{{A_ACK}, 0ms, response}, {{A_ACK}, 10s, {}}},
       "EOT dropped: the till's ACK of the response gets no EOT", {true}, false, true},
      {"the copy acknowledged", [](TerminalOptions& o) { o.repeatResponse = true; },
       {{{A_ACK}, 0ms, response}, {{A_ACK}, 0ms, response}, {{A_ACK}, 0ms, {A_EOT}}},
       "the till acknowledged the copy of the response too: both copies acknowledged", {true}, false, true},
      {"the copy unanswered", [](TerminalOptions& o) { o.repeatResponse = true; },
       {{{A_ACK}, 0ms, response}, {{A_ACK}, 2499ms, response}, {{}, 1ms, {A_EOT}}},
       "the till did not answer the copy of the response within 2500 ms", {true}, false, true},
      {"damaged once, then right", [](TerminalOptions& o) { o.damageOnce = true; },
       {{{A_ACK}, 0ms, damaged}, {{A_NAK}, 0ms, response}, {{A_ACK}, 0ms, {A_EOT}}},
       "sending the response frame with its status byte damaged: '0' sent as '1'", {true}, false, true},
      {"dies in the response", [](TerminalOptions& o) { o.dieMidResponse = true; },
       {{{A_ACK}, 10s, firstPiece}, {{A_NAK}, 10s, {}}, {{A_ENQ}, 10s, {}}},
       "died in the middle of the response: silent from now on", {}, false, false},
      {"hangs up in the wait", [](TerminalOptions& o) { o.hangupAt = HangupAt::wait; }, {},
       "hanging up the line in the cardholder's wait", {}, true, false},
      {"hangs up in the response", [](TerminalOptions& o) { o.hangupAt = HangupAt::response; },
       {{{A_ACK}, 10s, firstPiece}}, "hanging up the line in the response frame", {}, true, false},
      {"hangs up after the response", [](TerminalOptions& o) { o.hangupAt = HangupAt::after; },
       {{{A_ACK}, 0ms, response}, {{A_ACK}, 10s, {A_EOT}}}, "hanging up the line after the response was acknowledged",
       {true}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalOptions options;
    c.set(options);
    ScriptedLine line(options);
    Steps steps = request;
    // Applies to the hang-up in the wait, the one row without steps of its own. The other hang-ups
    // come later, so their request still ends with the ENQ.
    if (c.hungUp && c.steps.empty()) steps.back().heard = {};  // the line went instead of the ENQ
    steps.insert(steps.end(), c.steps.begin(), c.steps.end());
    line.Play(steps);
    EXPECT_TRUE(line.Logged(c.logged));
    EXPECT_EQ(line.ends, c.ends);
    EXPECT_EQ(line.hungUp, c.hungUp);
    // Checked apart from `ends`: it tells whether the till's ACK of the response arrived, even if
    // the line closed afterwards.
    EXPECT_EQ(line.terminal->ResponseAcknowledged(), c.acknowledged);
  }
}

// The line closes in place of the ACK that the last message would have got, so the log entry and
// the silence are the only traces.
TEST(CardTerminal, HangsUpBeforeAnsweringTheTill) {
  const struct {
    HangupAt at;
    std::vector<Bytes> fromTill;  // the last one meets a closed line
    const char* logged;
  } cases[] = {
      {HangupAt::enq, {{A_ENQ}}, "hanging up the line after the till's ENQ"},
      {HangupAt::request, {{A_ENQ}, Requete05('1')}, "hanging up the line in the till's request frame"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(HangupName(c.at));
    TerminalOptions options;
    options.hangupAt = c.at;
    ScriptedLine line(options);
    for (std::size_t i = 0; i < c.fromTill.size(); ++i) {
      // Checked before each message, which pins the hang-up to the last one: in the request row
      // the ENQ must still be answered normally.
      EXPECT_FALSE(line.hungUp);
      // Earlier messages get their ACK at once. The last one is given 10 s in which nothing may
      // come, so a late answer would fail too.
      const bool last = i + 1 == c.fromTill.size();
      line.Play({{c.fromTill[i], last ? 10s : 0ms, last ? Bytes{} : Bytes{A_ACK}}});
    }
    EXPECT_TRUE(line.hungUp);
    EXPECT_TRUE(line.Logged(c.logged));
    line.Play({{{A_ENQ}, 10s, {}}});  // nobody listens any more
  }
}

// The text must reach the till byte for byte, with CR and LF inside the frame and nothing stripped
// or replaced.
TEST(CardTerminal, ResponseTextWithControlBytesGoesOutAsIs) {
  TerminalOptions options;
  options.response = "OK\r\nerreur=0";
  ScriptedLine line(options);
  line.Play({{{A_ENQ}, 0ms, {A_ACK}},
             {Requete05('1'), 0ms, {A_ACK}},
             {{A_EOT}, 100ms, {A_ENQ}},
             {{A_ACK}, 0ms, Reponse05('0', true, "OK\r\nerreur=0")}});
  // The log, unlike the wire, shows CR and LF as \r and \n, so the entry stays on one line and
  // "erreur=0" can't pass for a line of its own.
  EXPECT_TRUE(line.Logged("response: status 0, text \"OK\\r\\nerreur=0\""));
}

}  // namespace
