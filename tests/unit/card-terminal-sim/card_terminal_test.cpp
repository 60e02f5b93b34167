// The card terminal simulator's core against a till-role driver, both on
// virtual time and joined by an in-process cable: each behaviour as the till
// sees it.

#include <gtest/gtest.h>

#include <algorithm>

#include "card_terminal.h"
#include "driver_bench.h"

using namespace std::chrono_literals;

namespace {

struct Session {
  explicit Session(TerminalOptions options, bool queryRep = false) : till(true) {
    options.device = "sim";
    terminal = new CardTerminal(&till.root, options, [this](const std::string& line) { log.push_back(line); });
    terminal->onTransactionEnd = [this](bool ok) { ends.push_back(ok); };
    // The cable: what one side writes, the other receives.
    till.wire.onWrite = [this](const std::uint8_t* d, std::size_t n) { simWire.Deliver(Bytes(d, d + n)); };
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
    for (auto waited = 0ms; waited < limit && !Over(); waited += 10ms) till.loop.AdvanceBy(10ms);
  }
  bool Over() const {
    for (const auto& e : till.events)
      if (e == "fin:2" || e.rfind("erreur:", 0) == 0) return true;
    return false;
  }
  std::vector<std::string> Outcome() {
    std::vector<std::string> kept;
    for (const auto& e : till.TakeEvents())
      if (e.rfind("etape:", 0) != 0) kept.push_back(e);
    return kept;
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

  DriverBench till;
  MemoryWire simWire;
  CardTerminal* terminal = nullptr;
  std::vector<std::string> log;
  std::vector<bool> ends;
  std::vector<std::pair<long long, Bytes>> toTill;  // (virtual ms, bytes) as the terminal wrote them
};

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
  EXPECT_EQ(s.till.driver->Reponse(), std::string(38, ' ') + "SOLDE INSUFFISANT");
}

TEST(CardTerminal, ServesOneTransactionAfterAnother) {
  Session s(TerminalOptions{});
  s.Pay();
  s.till.TakeEvents();
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
  EXPECT_EQ(s.ends, (std::vector<bool>{true, true}));
}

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

TEST(CardTerminal, BadLrcOnceThenTheRightFrameAgain) {
  TerminalOptions options;
  options.badLrcOnce = true;
  Session s(options, true);
  s.Pay();
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "erreur:8:Erreur de validité de transmission", "fin:2"}));
  EXPECT_EQ(s.till.driver->Stat(), '0');
  EXPECT_EQ(s.ends, std::vector<bool>{true});
  s.Pay();  // only once per run
  EXPECT_EQ(s.Outcome(), (std::vector<std::string>{"fin:1", "fin:2"}));
}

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
    if (w != frame) gaps.push_back(w->first - (w - 1)->first);
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 10, 8}));
  EXPECT_EQ(gaps, (std::vector<long long>{40, 40}));
}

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

}  // namespace
