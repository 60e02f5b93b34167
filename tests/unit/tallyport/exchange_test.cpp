// The exchange with the terminal on a scripted port and virtual time: how
// each line is judged and answered, the retries and time-outs, and what
// reaches the output.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <optional>

#include "file_size_limit.h"
#include "run_state.h"
#include "collection_fakes.h"
#include "errors.h"
#include "exchange.h"
#include "files_posix.h"
#include "output.h"
#include "port_access.h"
#include "settings.h"
#include "tallyport_fakes.h"
#include "terminal.h"

using testsupport::B;
using testsupport::Bytes;

namespace {

Bytes Record(std::uint8_t sequence, const std::string& data) { return dtsim::EncodeRecord(sequence, B(data)); }

// A run on a scripted port and virtual time; the output is the test's choice.
// A fresh run for each test, or for each row of a table that calls SetUp
// again; it starts at its first use with the settings the test has set.
class ScriptedExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    run_.reset();
    settings = CollectorSettings{};
  }
  void TearDown() override { run_.reset(); }

  testsupport::ScriptedRun& Run() {
    if (!run_) run_ = std::make_unique<testsupport::ScriptedRun>(window, settings);
    return *run_;
  }
  testsupport::ScriptedPort& Terminal() { return *Run().terminal; }
  CollectionState& Collection() { return Run().state; }

  std::int32_t Feed(const Bytes& bytes) {
    return CollectBytes(Run(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  std::int32_t Feed(const std::string& text) { return Feed(B(text)); }

  // The collector asks for the records and the terminal accepts.
  void Connect() {
    ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
    ASSERT_EQ(Feed("ACK\r"), 1);
  }

  // Lets virtual time run until the response timer fires.
  std::int32_t TimeOut() {
    const std::optional<std::uint32_t> due = ResponseTimerDue(Run());
    EXPECT_TRUE(due) << "the response timer is not armed";
    clock.Advance(due.value_or(0));
    return ResponseTimeout(Run());
  }

  // Not armed: never (the largest value).
  std::uint32_t ArmedFor() { return ResponseTimerDue(Run()).value_or(UINT32_MAX); }

  // What the collector wrote after its READ.
  std::vector<std::string> AnswersAfterRead() {
    std::vector<std::string> answers = Terminal().Writes();
    answers.erase(answers.begin());
    return answers;
  }

  // The stored records by their names ("r0 data" is "r0").
  static std::vector<std::string> RecordNames(testsupport::RecordingOutput& stored) {
    std::vector<std::string> names;
    for (const std::string& r : stored.Records()) names.push_back(r.substr(0, 2));
    return names;
  }

  testsupport::VirtualClock clock;
  testsupport::FakeWindow window;
  CollectorSettings settings;

 private:
  std::unique_ptr<testsupport::ScriptedRun> run_;
};

// The records go to a recording output.
class Exchange : public ScriptedExchange {
 protected:
  testsupport::RecordingOutput output;
};

using Writes = std::vector<std::string>;

TEST_F(Exchange, StoresEachGoodRecordThenAcknowledgesIt) {
  Connect();
  EXPECT_EQ(output.Opens(), 1);
  EXPECT_EQ(Feed(Record(0, "first")), 1);
  // A record may come in pieces and share a block with the next.
  const Bytes second = Record(1, "second"), third = Record(2, "");
  EXPECT_EQ(Feed(Bytes(second.begin(), second.begin() + 3)), 1);
  Bytes rest(second.begin() + 3, second.end());
  rest.insert(rest.end(), third.begin(), third.end());
  EXPECT_EQ(Feed(rest), 1);
  EXPECT_EQ(output.Records(), (std::vector<std::string>{"first", "second", ""}));
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "ACK\\r", "ACK\\r", "ACK\\r"}));
  EXPECT_EQ(Collection().recordCount, 3);
  EXPECT_EQ(ArmedFor(), 1000u);
}

TEST_F(Exchange, ShowsTheProgressOnTheWindow) {
  Connect();
  Feed(Record(0, "a"));
  std::vector<std::pair<int, std::int32_t>> notices;
  for (const ReceiverNotice& n : window.TakeNotices())
    if (n.kind != ReceiverNotice::ResponseTimer) notices.emplace_back(n.kind, n.value);
  EXPECT_EQ(notices, (std::vector<std::pair<int, std::int32_t>>{
                         {ReceiverNotice::Connected, 0}, {ReceiverNotice::ReceivingData, 0}, {ReceiverNotice::Counter, 1}}));
}

TEST_F(Exchange, SevenReadsWithoutAnswerEndTheRun) {
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ArmedFor(), 1000u);
    EXPECT_EQ(TimeOut(), 1);
  }
  EXPECT_EQ(TimeOut(), errors::kTimeOut);
  EXPECT_EQ(Terminal().Writes(), Writes(7, "READ\\r"));
}

TEST_F(Exchange, KeptOnlineAsksAgainEveryPollPeriodWithoutEnd) {
  settings.keepOnline = 1;
  settings.pollingTime = 3;
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ArmedFor(), 3000u);
    ASSERT_EQ(TimeOut(), 1);
  }
  EXPECT_EQ(Terminal().Writes().size(), 21u);
}

TEST_F(Exchange, TerminalRefusingTheReadIsAskedAgainASecondLater) {
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
  EXPECT_EQ(Feed("NAK\r"), 1);
  EXPECT_EQ(ArmedFor(), 1000u);
  EXPECT_EQ(TimeOut(), 1);
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "READ\\r"}));
}

TEST_F(Exchange, NoFirstRecordAfterTheTerminalTookTheReadIsAskedForWithNak) {
  // The terminal is in its transfer: a READ there may bring "ACK\r" alone.
  Connect();
  EXPECT_EQ(TimeOut(), 1);
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "NAK\\r"}));
}

TEST_F(Exchange, SixNaksInARowThenTheSeventhBadLineEndsTheRun) {
  Connect();
  Bytes bad = Record(0, "data");
  bad[5] ^= 0x40;  // the check-sum no longer matches
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Feed(bad), 1) << i;
  EXPECT_EQ(Feed(bad), errors::kTimeOut);
  Writes expected{"READ\\r"};
  expected.insert(expected.end(), 6, "NAK\\r");
  EXPECT_EQ(Terminal().Writes(), expected);
  EXPECT_TRUE(output.Records().empty());
}

TEST_F(Exchange, SilenceAfterAnAnswerIsNakedUpToSixTimes) {
  Connect();
  Feed(Record(0, "a"));
  Feed(B("\x01partial"));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TimeOut(), 1);
  EXPECT_EQ(Collection().lineLength, 0) << "the partial line is dropped";
  EXPECT_EQ(TimeOut(), errors::kTimeOut);
  EXPECT_EQ(Terminal().Writes().size(), 2u + 6u);
  EXPECT_EQ(Terminal().Writes().back(), "NAK\\r");
}

TEST_F(Exchange, GoodRecordEndsTheRetries) {
  Connect();
  Bytes bad = Record(0, "a");
  bad[0] = 5;
  for (int i = 0; i < 6; ++i) Feed(bad);
  EXPECT_EQ(Feed(Record(0, "a")), 1);
  EXPECT_EQ(Collection().retryCount, 0);
  EXPECT_EQ(Feed(bad), 1) << "six more are allowed";
}

// The terminal takes any ACK for the record it holds, and answers each NAK
// with that record. A copy of the last stored record is acknowledged only
// when the terminal shows it still holds it: two copies in a row in answer
// to NAKs sent after our ACK. Any other copy (one the line doubled, one that
// answers a NAK or READ sent before our ACK) gets nothing: an ACK would be
// taken for the terminal's next record, still on its way to us.
TEST_F(Exchange, CopyOfTheLastRecordIsAcknowledgedOnlyWhenTheTerminalShowsItHoldsIt) {
  struct Case {
    const char* name;
    // After our READ: "ack" the terminal's "ACK\r", "ack-cut" that word cut
    // in two by a CR, "ack-damaged" a damaged one; "rN" record N, "cN"
    // record N cut short, "cr" a lone CR, "time-out".
    std::vector<std::string> steps;
    Writes answers;  // what went out after the READ
    std::vector<std::string> stored;
  };
  const Case cases[] = {
      {"a copy the line doubled, nothing asked since our ACK", {"ack", "r0", "r0", "r1"}, {"ACK\\r", "ACK\\r"}, {"r0", "r1"}},
      {"our ACK lost: the copy our time-out asked for is refused once, the second taken",
       {"ack", "r0", "time-out", "r0", "r0", "r1"}, {"ACK\\r", "NAK\\r", "NAK\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1"}},
      {"a refused copy followed by the next record: the terminal had our ACK",
       {"ack", "r0", "time-out", "r0", "r1"}, {"ACK\\r", "NAK\\r", "NAK\\r", "ACK\\r"}, {"r0", "r1"}},
      {"a bad line between the two copies: the next copy is refused again",
       {"ack", "r0", "time-out", "r0", "c0", "r0", "r0"},
       {"ACK\\r", "NAK\\r", "NAK\\r", "NAK\\r", "NAK\\r", "ACK\\r"}, {"r0"}},
      {"a lone CR between the two copies changes nothing",
       {"ack", "r0", "time-out", "r0", "cr", "r0"}, {"ACK\\r", "NAK\\r", "NAK\\r", "ACK\\r"}, {"r0"}},
      // The record comes late, our time-out asked again meanwhile: the copy
      // that NAK brings must not acknowledge record 2 before we have it.
      {"late record, then the copy our NAK asked for",
       {"ack", "r0", "time-out", "r1", "r1", "r2"}, {"ACK\\r", "NAK\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1", "r2"}},
      // The terminal's "ACK\r" cut in two: two NAKs, two stale copies of the
      // first record behind it, and our time-out asks again meanwhile.
      {"two stale copies", {"ack-cut", "r0", "time-out", "r0", "r0", "r1"},
       {"NAK\\r", "NAK\\r", "ACK\\r", "NAK\\r", "ACK\\r"}, {"r0", "r1"}},
      {"damaged ACK to the READ: the copy its NAK brings is stale", {"ack-damaged", "r0", "r0", "r1"},
       {"NAK\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1"}},
      {"first record late: the NAK of our time-out brings a stale copy", {"ack", "time-out", "r0", "r0", "r1"},
       {"NAK\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1"}},
      // The terminal's answer to the READ is late, the READ repeated: the
      // terminal starts over and sends the first record again.
      {"READ repeated, its answer late", {"time-out", "ack", "r0", "ack", "r0", "r1"},
       {"READ\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1"}},
      {"lone CR before the first record", {"ack", "cr", "r0"}, {"ACK\\r"}, {"r0"}},
      {"a cut copy is a bad line", {"ack", "r0", "c0"}, {"ACK\\r", "NAK\\r"}, {"r0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingOutput stored;
    SetUp();
    ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
    for (const std::string& step : c.steps) {
      if (step == "ack") {
        ASSERT_EQ(Feed("ACK\r"), 1);
      } else if (step == "ack-cut") {
        ASSERT_EQ(Feed("A\rK\r"), 1);
      } else if (step == "ack-damaged") {
        ASSERT_EQ(Feed("CK\r"), 1);
      } else if (step == "time-out") {
        ASSERT_EQ(TimeOut(), 1);
      } else if (step == "cr") {
        ASSERT_EQ(Feed("\r"), 1);
      } else {
        const std::uint8_t n = static_cast<std::uint8_t>(step[1] - '0');
        Bytes line = Record(n, "r" + std::string(1, step[1]) + " data");
        if (step[0] == 'c') line.erase(line.begin() + 2, line.end() - 1);
        ASSERT_EQ(Feed(line), 1);
      }
    }
    EXPECT_EQ(RecordNames(stored), c.stored);
    EXPECT_EQ(AnswersAfterRead(), c.answers);
    EXPECT_LE(ArmedFor(), 1000u) << "the time-out asks again if nothing comes";
    TearDown();
  }
}

// A whole record that cannot be the next one yet is taken once the terminal
// shows it holds it, by sending it again in answer to our NAK: the one after
// the expected record (the terminal forgot that one before we had it: the
// run goes on and names it), or the first of a run with another sequence
// than 0 (a terminal going on with a transfer an earlier run left).
TEST_F(Exchange, OutOfSequenceRecordIsTakenWhenItComesAgainInAnswerToOurNak) {
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // "rN" record N, "time-out"
    Writes answers;                  // after the READ and its ACK
    std::vector<std::string> stored;
    std::vector<std::int32_t> skipped;
  };
  const Case cases[] = {
      {"r2 forgotten by the terminal: the run's third record is missing", {"r0", "r1", "r3", "r3", "r4"},
       {"ACK\\r", "ACK\\r", "NAK\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1", "r3", "r4"}, {3}},
      {"the expected record comes after our NAK", {"r0", "r2", "r1", "r2"},
       {"ACK\\r", "NAK\\r", "ACK\\r", "ACK\\r"}, {"r0", "r1", "r2"}, {}},
      {"the line between the two sendings breaks the proof", {"r0", "r2", "time-out", "r2", "r2"},
       {"ACK\\r", "NAK\\r", "NAK\\r", "NAK\\r", "ACK\\r"}, {"r0", "r2"}, {2}},
      {"two ahead is no skipped record", {"r0", "r3", "r3"}, {"ACK\\r", "NAK\\r", "NAK\\r"}, {"r0"}, {}},
      {"a run that starts in the middle of a transfer", {"r4", "r4", "r5"}, {"NAK\\r", "ACK\\r", "ACK\\r"},
       {"r4", "r5"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingOutput stored;
    SetUp();
    Connect();
    for (const std::string& step : c.steps) {
      if (step == "time-out") {
        ASSERT_EQ(TimeOut(), 1);
      } else {
        ASSERT_EQ(Feed(Record(static_cast<std::uint8_t>(step[1] - '0'), step + " data")), 1);
      }
    }
    EXPECT_EQ(RecordNames(stored), c.stored);
    EXPECT_EQ(AnswersAfterRead(), c.answers);
    const CollectionState& collection = Collection();
    EXPECT_EQ(std::vector<std::int32_t>(collection.skipped, collection.skipped + collection.skippedCount), c.skipped);
    TearDown();
  }
}

// Lines left unanswered (lone CRs, stale copies) do not put the response
// time-out off: a line that keeps making CRs still ends in NAKs and -207.
TEST_F(Exchange, UnansweredLinesKeepTheRunningTimeOut) {
  Connect();
  ASSERT_EQ(Feed(Record(0, "r0")), 1);
  ASSERT_EQ(TimeOut(), 1);                 // NAK: the record came late
  ASSERT_EQ(Feed(Record(1, "r1")), 1);     // its copy is now stale
  clock.Advance(600);
  ASSERT_EQ(Feed(Record(1, "r1")), 1);     // the stale copy: no answer
  EXPECT_EQ(ArmedFor(), 400u);
  for (int i = 0; i < 3; ++i) {
    clock.Advance(100);
    ASSERT_EQ(Feed("\r"), 1);
  }
  EXPECT_EQ(ArmedFor(), 100u);
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "ACK\\r", "NAK\\r", "ACK\\r"}));
}

TEST_F(Exchange, EmptyFirstRecordIsStoredNotTakenForARepeat) {
  // Sequence 0 with no data travels as 00 00 00 0D, the image of the zeroed
  // last-record buffer at the start of a run.
  Connect();
  EXPECT_EQ(Feed(Record(0, "")), 1);
  EXPECT_EQ(output.Records(), std::vector<std::string>{""});
  EXPECT_EQ(Feed(Record(1, "x")), 1);
  EXPECT_EQ(output.Records(), (std::vector<std::string>{"", "x"}));
}

TEST_F(Exchange, CheckByteOfCrTravelsOnlyAsOxOE) {
  // "ZZY" after sequence 0 sums to 0x010D.
  Connect();
  Bytes raw = Record(0, "ZZY");
  ASSERT_EQ(raw[4], 0x0E);
  raw[4] = 0x0D;  // cut short at that byte: two bad lines
  EXPECT_EQ(Feed(raw), 1);
  EXPECT_TRUE(output.Records().empty());
  EXPECT_EQ(Collection().retryCount, 2);
  EXPECT_EQ(Feed(Record(0, "ZZY")), 1);
  EXPECT_EQ(output.Records(), std::vector<std::string>{"ZZY"});
}

TEST_F(Exchange, SequenceWrapsAfterNineAndIsAByteNotADigit) {
  Connect();
  for (int i = 0; i < 11; ++i) ASSERT_EQ(Feed(Record(static_cast<std::uint8_t>(i % 10), "r")), 1);
  EXPECT_EQ(Collection().recordCount, 11);
  EXPECT_EQ(Collection().expectedSequence, 1);

  SetUp();
  Connect();
  EXPECT_EQ(Feed(Record('0', "r")), 1);
  EXPECT_EQ(Collection().recordCount, 0);
  EXPECT_EQ(Terminal().Writes().back(), "NAK\\r");
}

TEST_F(Exchange, LongLineIsJudgedOnItsFirst1025Bytes) {
  Connect();
  // 2000 bytes before the CR: nothing of it is a record.
  EXPECT_EQ(Feed(std::string(2000, 'A') + "\r"), 1);
  EXPECT_EQ(Terminal().Writes().back(), "NAK\\r");
  EXPECT_EQ(Collection().lineLength, 0);

  // A good record of 1021 data bytes in the first 1025 bytes is taken, with
  // the 1025th byte where the CR would be and the rest dropped.
  const Bytes head = Record(0, std::string(1021, 'd'));
  Bytes line(head.begin(), head.end() - 1);
  line.resize(2000, 'x');
  line.push_back(0x0D);
  EXPECT_EQ(Feed(line), 1);
  ASSERT_EQ(output.Records().size(), 1u);
  EXPECT_EQ(output.Records()[0], std::string(1021, 'd'));
}

TEST_F(Exchange, ControlWordsStandAloneOrAfterTwoBytesOfNoise) {
  // A record damaged on the way whose line ends in "OVER\r": a bad line.
  Bytes damagedOver = dtsim::EncodeRecord(1, dtsim::SpellingRecord(1, "OVER", 0));
  damagedOver[3] ^= 0x01;
  struct Case {
    Bytes line;
    std::int32_t result;
    const char* answer;  // written in reply, "" for none
  };
  const Case cases[] = {
      {B("xxOVER\r"), 0, ""},
      {B("OVER\r"), 0, ""},
      {B("xNAK\r"), 1, ""},
      {B("junkNAK\r"), 1, "NAK\\r"},
      {B("xyzOVER\r"), 1, "NAK\\r"},
      {damagedOver, 1, "NAK\\r"},
      // Sequence 0 begins with a zero byte: its text is never a control word.
      {B(std::string("\0xOVER\r", 7)), 1, "NAK\\r"},
      {Record(0, "OVER"), 1, "ACK\\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testsupport::Show(c.line));
    SetUp();
    Connect();
    const std::size_t before = Terminal().Writes().size();
    EXPECT_EQ(Feed(c.line), c.result);
    const Writes writes = Terminal().Writes();
    EXPECT_EQ(writes.size() > before ? writes.back() : "", c.answer);
  }
}

TEST_F(Exchange, AckThenOverAtOnceCompletesWithNoRecords) {
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
  EXPECT_EQ(Feed("ACK\rOVER\r"), 0);
  EXPECT_EQ(Collection().recordCount, 0);
  EXPECT_FALSE(Collection().receiverRunning);
  EXPECT_EQ(output.Opens(), 1);
  EXPECT_EQ(window.TakeNotices().back().kind, ReceiverNotice::Completed);
}

TEST_F(Exchange, BytesAfterTheEndOfTheRunAreDropped) {
  Connect();
  Bytes block = B("OVER\r");
  const Bytes late = Record(0, "late");
  block.insert(block.end(), late.begin(), late.end());
  EXPECT_EQ(Feed(block), 0);
  EXPECT_TRUE(output.Records().empty());
}

TEST_F(Exchange, FailuresOfTheOutputAndThePortEndTheRunWithTheirCodes) {
  output.openResult = errors::kCreateFile;
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", 1000), 1);
  EXPECT_EQ(Feed("ACK\r"), errors::kCreateFile);

  SetUp();
  output.openResult = 1;
  output.emitResult = errors::kWriteFile;
  Connect();
  EXPECT_EQ(Feed(Record(0, "a")), errors::kWriteFile);
  EXPECT_EQ(Collection().recordCount, 0);

  SetUp();
  output.emitResult = 1;
  Connect();
  Terminal().writesFail = true;
  EXPECT_EQ(TimeOut(), errors::kWritePort) << "the READ repeat";
  EXPECT_EQ(Feed(Record(0, "a")), errors::kWritePort) << "the ACK";
}

TEST_F(Exchange, TypedRecordsOpenNoFile) {
  settings.saveMode = SaveMode::KeyboardEmulation;
  Connect();
  Feed(Record(0, "typed"));
  EXPECT_EQ(output.Opens(), 0);
  EXPECT_EQ(output.Records(), std::vector<std::string>{"typed"});
}

TEST_F(Exchange, TimeOutWhileARecordIsStoredDoesNothing) {
  // The window's timer may fire just as a line comes in: the line stopped
  // the response timer, so the time-out finds nothing to do.
  Connect();
  std::int32_t during = 0;
  output.onEmit = [&] {
    clock.Advance(1000);
    during = ResponseTimeout(Run());
  };
  Feed(Record(0, "in time"));
  EXPECT_EQ(during, 1);
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "ACK\\r"}));
}

TEST_F(Exchange, TickOfAnEarlierArmingWaitsForTheLatest) {
  Connect();
  clock.Advance(600);
  Feed(Record(0, "a"));  // re-arms for 1000 ms from now
  clock.Advance(400);
  EXPECT_EQ(ResponseTimeout(Run()), 1);
  EXPECT_EQ(ResponseTimerDue(Run()), 600u) << "the rest of the latest arming";
  EXPECT_EQ(Terminal().Writes().size(), 2u);
  clock.Advance(600);
  EXPECT_EQ(ResponseTimeout(Run()), 1);
  EXPECT_EQ(Terminal().Writes().back(), "NAK\\r");
}

TEST_F(Exchange, LaterAckOfTheTerminalOnlyRearmsTheResponseTimer) {
  // The terminal answers a READ that was repeated while its first answer was
  // on its way: "ACK\r" once more, in the middle of the transfer.
  Connect();
  ASSERT_EQ(Feed(Record(0, "first")), 1);
  window.TakeNotices();
  clock.Advance(400);
  EXPECT_EQ(Feed("ACK\r"), 1);
  EXPECT_EQ(output.Opens(), 1) << "the output of a run is opened once";
  EXPECT_EQ(ArmedFor(), 1000u);
  for (const ReceiverNotice& n : window.TakeNotices()) EXPECT_EQ(n.kind, ReceiverNotice::ResponseTimer);
  EXPECT_EQ(Feed(Record(1, "second")), 1);
  EXPECT_EQ(output.Records(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "ACK\\r", "ACK\\r"})) << "the terminal's ACK is not answered";
}

TEST_F(Exchange, LaterAckBeforeTheFirstRecordRearmsTheTimeOut) {
  Connect();
  clock.Advance(700);
  EXPECT_EQ(Feed("ACK\r"), 1);
  EXPECT_EQ(output.Opens(), 1);
  EXPECT_EQ(ArmedFor(), 1000u);
  EXPECT_EQ(TimeOut(), 1);
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "NAK\\r"})) << "still asking, for the record";
}

TEST_F(Exchange, RecordWhoseLineEndsInAControlWordIsARecord) {
  // Long records of high bytes whose last data bytes and check-sum bytes
  // spell the word; the first byte of sequence 1 is no zero byte to hide it.
  for (const std::string word : {"ACK", "NAK", "OVER"}) {
    SCOPED_TRACE(word);
    testsupport::RecordingOutput stored;
    SetUp();
    Connect();
    ASSERT_EQ(Feed(Record(0, "zero")), 1);
    const Bytes data = dtsim::SpellingRecord(1, word, 0);
    const Bytes line = dtsim::EncodeRecord(1, data);
    ASSERT_EQ(std::string(line.end() - static_cast<std::ptrdiff_t>(word.size()) - 1, line.end()), word + "\r");
    EXPECT_EQ(Feed(line), 1) << "stored and acknowledged";
    EXPECT_EQ(TimeOut(), 1) << "our ACK lost: the time-out asks again";
    EXPECT_EQ(Feed(line), 1) << "a copy: refused once";
    EXPECT_EQ(Feed(line), 1) << "its second copy: acknowledged again, not stored";
    EXPECT_EQ(stored.Records(), (std::vector<std::string>{"zero", std::string(data.begin(), data.end())}));
    EXPECT_EQ(stored.Opens(), 1);
    EXPECT_EQ(Collection().recordCount, 2);
    EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "ACK\\r", "ACK\\r", "NAK\\r", "NAK\\r", "ACK\\r"}));
    // The terminal's own words still count.
    EXPECT_EQ(Feed("NAK\r"), 1);
    EXPECT_EQ(Terminal().Writes().size(), 6u);
    EXPECT_EQ(Feed("OVER\r"), 0);
  }
}

// The exchange storing into real files through the program's output.
class ExchangeIntoAFile : public ScriptedExchange {
 protected:
  void SetUp() override {
    ScriptedExchange::SetUp();
    settings.directory = "C:\\Data";
    settings.fileName = "out.txt";
    drives.MakeDirectory("C:\\Data");
  }
  // The run's output file: AutoFileName names it when it opens.
  std::string OutputPath() { return settings.directory + "\\" + Run().output.fileName; }

  testsupport::DriveFolder drives;
  testsupport::FakeClock localTime{LocalTime{2011, 11, 3, 14, 7, 5}};  // first generated name 1B031407.TXT
};

TEST_F(ExchangeIntoAFile, EachRecordIsOnTheDiskBeforeItsAck) {
  const struct {
    SaveMode mode;
    const char* before;  // what the file held before the run
  } cases[] = {
      {SaveMode::Overwrite, "old\r\n"},
      {SaveMode::Append, "old\r\n"},
      {SaveMode::AutoAppend, ""},
      {SaveMode::AutoFileName, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SetUp();
    settings.saveMode = c.mode;
    drives.WriteFile("C:\\Data\\out.txt", c.before);
    // At each ACK: what of the file is on the disk, and the file.
    std::vector<std::pair<std::size_t, std::string>> atAck;
    Terminal().responder = [&](const Bytes& written, const LineSettings&) {
      if (written == B("ACK\r")) atAck.emplace_back(FlushedSize(OutputPath()), drives.ReadFile(OutputPath()));
      return Bytes{};
    };
    Connect();
    ASSERT_EQ(Feed(Record(0, "one")), 1);
    ASSERT_EQ(Feed(Record(1, "two")), 1);
    const std::string kept = c.mode == SaveMode::Append ? c.before : "";
    ASSERT_EQ(atAck.size(), 2u);
    EXPECT_EQ(atAck[0].second, kept + "one\r\n");
    EXPECT_EQ(atAck[0].first, atAck[0].second.size());
    EXPECT_EQ(atAck[1].second, kept + "one\r\ntwo\r\n");
    EXPECT_EQ(atAck[1].first, atAck[1].second.size());
    TearDown();
  }
}

TEST_F(ExchangeIntoAFile, RecordThatCannotBeStoredIsNotAcknowledged) {
  Connect();
  const testsupport::FileSizeLimit full(0);  // a full disk
  EXPECT_EQ(Feed(Record(0, "one")), errors::kWriteFile);
  EXPECT_EQ(Terminal().Writes(), std::vector<std::string>{"READ\\r"});
  EXPECT_EQ(Collection().recordCount, 0);
}

// A FIFO takes the bytes and keeps none: the run ends at the terminal's
// "ACK\r", before a record could be acknowledged.
TEST_F(ExchangeIntoAFile, OutputThatIsNoFileOnADiskEndsTheRunBeforeItsFirstRecord) {
  ASSERT_EQ(mkfifo(HostPath("C:\\Data\\out.txt").c_str(), 0644), 0);
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
  EXPECT_EQ(Feed("ACK\r"), errors::kNotDiskFile);
  EXPECT_EQ(Terminal().Writes(), std::vector<std::string>{"READ\\r"});
  EXPECT_FALSE(Run().output.file.IsOpen());
}

TEST_F(ExchangeIntoAFile, LaterAckKeepsTheRunInItsOneFile) {
  // Overwrite truncated what was stored; AutoFileName went on in a second file.
  const struct {
    SaveMode mode;
    const char* directory;
    std::vector<std::string> files;
  } cases[] = {
      // Not completed ("OVER\r" is still to come): marked as such.
      {SaveMode::Overwrite, "C:\\Overwrite", {"out.txt", "out.txt.incomplete"}},
      {SaveMode::AutoFileName, "C:\\Auto", {"1B031407.TXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory);
    SetUp();
    settings.saveMode = c.mode;
    settings.directory = c.directory;
    drives.MakeDirectory(c.directory);
    Connect();
    ASSERT_EQ(Feed(Record(0, "one")), 1);
    ASSERT_EQ(Feed("ACK\r"), 1);
    ASSERT_EQ(Feed(Record(1, "two")), 1);
    TearDown();
    EXPECT_EQ(drives.List(c.directory), c.files);
    EXPECT_EQ(drives.ReadFile(std::string(c.directory) + "\\" + c.files[0]), "one\r\ntwo\r\n");
  }
}

TEST_F(ExchangeIntoAFile, FirstRecordWhoseAckToTheReadWasLostOpensTheOutput) {
  settings.saveMode = SaveMode::Overwrite;
  const std::string path = OutputPath();
  drives.WriteFile(path, "old\r\n");
  ASSERT_EQ(SendToTerminal(Run(), "READ\r", PollPeriod(settings)), 1);
  // The terminal's "ACK\r" never arrives; its records do.
  ASSERT_EQ(Feed(Record(0, "one")), 1);
  ASSERT_EQ(Feed(Record(1, "two")), 1);
  EXPECT_EQ(Terminal().Writes(), (Writes{"READ\\r", "ACK\\r", "ACK\\r"}));
  TearDown();
  EXPECT_EQ(drives.ReadFile(path), "one\r\ntwo\r\n");
}

}  // namespace
