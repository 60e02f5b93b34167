// The data terminal simulator: the wire form of records, the exchange it
// plays, each fault it can be asked for, and the IR cradle and Hayes modem
// in front of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hayes_modem.h"
#include "hex_log.h"
#include "terminal.h"

namespace dtsim {
namespace {

// Plays the collector's side against a simulated terminal, either directly or through a cradle or
// modem, and compares the answers byte for byte. Lines end with CR; READ opens a transfer, ACK
// moves to the next record, NAK asks for the same one again and OVER ends it. The terminal keeps
// its position between calls, so the order of lines within a test matters. Helpers join the
// answers into one byte string, and tests that care about delays or a closed line look at the
// separate outputs instead.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Feeds one line from the collector and joins the bytes of every answer.
Bytes Say(DataTerminal& t, const std::string& line) {
  // Joining drops the delays and the unplug flag; a test that needs them calls Receive itself.
  Bytes all;
  for (const Output& o : t.Receive(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()))
    all.insert(all.end(), o.bytes.begin(), o.bytes.end());
  return all;
}

Bytes Cat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

// True when the line carries a check-sum that matches its content.
bool CheckSumHolds(const Bytes& line) {
  // Cuts off the sequence byte in front and the two check bytes and CR behind, then encodes the
  // rest again. The line needs at least four bytes, or the iterators cross.
  const Bytes data(line.begin() + 1, line.end() - 3);
  const Bytes clean = EncodeRecord(line[0], data);
  return clean == line;
}

TEST(DataTerminalSim, EncodesRecordsWithCheckSumAndCrSafeCheckBytes) {
  // The sum covers the sequence byte too and travels low byte first: 0x02 plus the five digits
  // gives 0x0101.
  EXPECT_EQ(EncodeRecord(0x02, B("12345")), (Bytes{0x02, 0x31, 0x32, 0x33, 0x34, 0x35, 0x01, 0x01, 0x0D}));
  // The sum 0x010D would put a CR among the check bytes: it travels as 0x0E.
  EXPECT_EQ(EncodeRecord(0x00, B("ZZY")), (Bytes{0x00, 0x5A, 0x5A, 0x59, 0x0E, 0x01, 0x0D}));
  EXPECT_EQ(EncodeRecord(0x07, {}), (Bytes{0x07, 0x07, 0x00, 0x0D}));
}

TEST(DataTerminalSim, ReadsRecordsOneLinePerRecord) {
  // CR LF and LF both end a record, an empty line in the middle is an empty record, and a last
  // line without an ending still counts.
  EXPECT_EQ(RecordsFromText("a\r\nbc\n\nd"), (std::vector<Bytes>{B("a"), B("bc"), B(""), B("d")}));
  EXPECT_EQ(RecordsFromText("a\n"), (std::vector<Bytes>{B("a")}));
  EXPECT_TRUE(RecordsFromText("").empty());
  const auto generated = GeneratedRecords(3, 30);
  ASSERT_EQ(generated.size(), 3u);
  EXPECT_EQ(generated[0].size(), 30u);
  EXPECT_NE(generated[0], generated[1]);
}

TEST(DataTerminalSim, ServesRecordsInOrderAndEndsWithOver) {
  const auto records = std::vector<Bytes>{B("one"), B("two"), B("three")};
  DataTerminal t(records, {});
  EXPECT_EQ(Say(t, "READ\r"), Cat(B("ACK\r"), EncodeRecord(0, B("one"))));
  // NAK repeats the line with its sequence unchanged; only ACK moves on.
  EXPECT_EQ(Say(t, "NAK\r"), EncodeRecord(0, B("one")));
  EXPECT_EQ(Say(t, "ACK\r"), EncodeRecord(1, B("two")));
  EXPECT_EQ(Say(t, "ACK\r"), EncodeRecord(2, B("three")));
  EXPECT_EQ(Say(t, "ACK\r"), B("OVER\r"));
  EXPECT_EQ(t.stats().recordsAcked, 3);
  EXPECT_EQ(t.stats().transfersCompleted, 1);
  // The records were delivered: the next poll finds the memory empty.
  EXPECT_EQ(Say(t, "READ\r"), B("ACK\rOVER\r"));
}

TEST(DataTerminalSim, SequenceWrapsAfterNineAndRestartsWithANewRead) {
  DataTerminal t(GeneratedRecords(12, 4), {});
  Bytes line = Say(t, "READ\r");
  // READ brought the first record, so ten ACKs bring the eleventh, whose sequence is 10 modulo 10,
  // that is 0.
  for (int i = 1; i < 11; ++i) line = Say(t, "ACK\r");
  ASSERT_FALSE(line.empty());
  EXPECT_EQ(line[0], 0x00) << "the eleventh record";
  line = Say(t, "ACK\r");
  EXPECT_EQ(line[0], 0x01);
  // A new READ in the middle (the collector started a new run) restarts at 0
  // with the record not yet acknowledged.
  line = Say(t, "READ\r");
  // The first four bytes are the ACK and its CR. Index 11 is the twelfth record, sent before with
  // sequence 1 but not acknowledged. Generating the records anew works only because the generator
  // gives the same data for the same arguments.
  EXPECT_EQ(Bytes(line.begin() + 4, line.end()), EncodeRecord(0, GeneratedRecords(12, 4)[11]));
}

TEST(DataTerminalSim, RepeatServesTheSameRecordsAtEveryRead) {
  Faults f;
  f.repeat = true;
  DataTerminal t({B("x")}, f);
  EXPECT_EQ(Say(t, "READ\r"), Cat(B("ACK\r"), EncodeRecord(0, B("x"))));
  EXPECT_EQ(Say(t, "ACK\r"), B("OVER\r"));
  EXPECT_EQ(Say(t, "READ\r"), Cat(B("ACK\r"), EncodeRecord(0, B("x"))));
}

struct FaultCase {
  const char* name;
  Faults faults;
  std::vector<std::pair<std::string, Bytes>> exchange;  // collector's line, terminal's answer
};

// Takes a plain function pointer, so the lambdas in the table must not capture anything.
Faults With(void (*set)(Faults&)) {
  Faults f;
  set(f);
  return f;
}

TEST(DataTerminalSim, PlaysEachFaultOnDemand) {
  const Bytes r1 = EncodeRecord(0, B("r1")), r2 = EncodeRecord(1, B("r2"));
  Bytes badSum = r1;
  // Index 3 is the low check byte: 'r' and '1' add up to 0xA3 with sequence 0, and 0xA3 ^ 0x5A is
  // 0xF9. The result is not a CR, so the line keeps its length.
  badSum[3] = static_cast<std::uint8_t>(badSum[3] ^ 0x5A);
  // Fault lists count records from 1. The wrong sequence comes with a check-sum that fits it, so
  // the number alone is wrong, and the NAK brings the record back with its proper one. A duplicate
  // needs an ACK of its own before the next record comes.
  const FaultCase cases[] = {
      {"bad check-sum once", With([](Faults& f) { f.badCheckSum = {1}; }),
       {{"READ\r", Cat(B("ACK\r"), badSum)}, {"NAK\r", r1}, {"ACK\r", r2}}},
      {"wrong sequence once", With([](Faults& f) { f.wrongSequence = {2}; }),
       {{"READ\r", Cat(B("ACK\r"), r1)}, {"ACK\r", EncodeRecord(2, B("r2"))}, {"NAK\r", r2}}},
      {"duplicate after ACK", With([](Faults& f) { f.duplicate = {1}; }),
       {{"READ\r", Cat(B("ACK\r"), r1)}, {"ACK\r", r1}, {"ACK\r", r2}, {"ACK\r", B("OVER\r")}}},
      {"READ refused", With([](Faults& f) { f.refuseReads = 2; }),
       {{"READ\r", B("NAK\r")}, {"READ\r", B("NAK\r")}, {"READ\r", Cat(B("ACK\r"), r1)}}},
      {"silent", With([](Faults& f) { f.silent = true; }), {{"READ\r", {}}, {"READ\r", {}}}},
      {"silent after record 1", With([](Faults& f) { f.silentAfter = 1; }),
       {{"READ\r", Cat(B("ACK\r"), r1)}, {"ACK\r", {}}, {"NAK\r", {}}, {"READ\r", {}}}},
      {"ACK then OVER", With([](Faults& f) { f.ackThenOver = true; }), {{"READ\r", B("ACK\rOVER\r")}}},
      {"READ during the transfer acknowledged", With([](Faults& f) { f.ackReadInTransfer = true; }),
       {{"READ\r", Cat(B("ACK\r"), r1)}, {"READ\r", B("ACK\r")}, {"ACK\r", r2}, {"READ\r", B("ACK\r")},
        {"ACK\r", B("OVER\r")}, {"READ\r", B("ACK\rOVER\r")}}},
      {"READ answered late", With([](Faults& f) { f.readDelayMs = 1500; }),
       {{"READ\r", Cat(B("ACK\r"), r1)}, {"READ\r", Cat(B("ACK\r"), r1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new terminal per case, since both the position in the records and the faults already
    // played belong to the terminal.
    DataTerminal t({B("r1"), B("r2")}, c.faults);
    for (const auto& [said, answer] : c.exchange) EXPECT_EQ(Say(t, said), answer) << "after " << said;
  }
}

TEST(DataTerminalSim, LateAnswerComesAfterItsDelayAndOnlyBetweenTransfers) {
  Faults f;
  f.readDelayMs = 1500;
  f.ackReadInTransfer = true;
  DataTerminal t({B("r1")}, f);
  const std::string read = "READ\r";
  const auto Hear = [&] { return t.Receive(reinterpret_cast<const std::uint8_t*>(read.data()), read.size()); };
  const Outputs first = Hear();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0].bytes, B("ACK\r"));
  EXPECT_EQ(first[0].delayMs, 1500);
  EXPECT_EQ(first[1].delayMs, 0) << "the record follows its ACK";
  const Outputs again = Hear();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].delayMs, 0) << "a READ heard during the transfer is answered at once";
  // The opening READ is not counted, only the one that arrived while the record was waiting for
  // its ACK.
  EXPECT_EQ(t.stats().readsInTransfer, 1);
}

TEST(DataTerminalSim, SpellingRecordsEndTheirLineWithTheWordAndHoldHighBytes) {
  for (const std::string word : {"ACK", "NAK", "OVER"}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(IsSpellableWord(word));
    const std::vector<Bytes> records = SpellingRecords(25, word);
    ASSERT_EQ(records.size(), 25u);
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Bytes& data = records[i];
      const Bytes line = EncodeRecord(static_cast<std::uint8_t>(i % 10), data);
      // The two check bytes spell the last two letters of the word. For ACK the sum must be
      // 0x4B43, sent low byte first as 'C' and 'K'; the final CR completes the word as a line.
      EXPECT_EQ(std::string(line.end() - static_cast<std::ptrdiff_t>(word.size()) - 1, line.end()), word + "\r") << i;
      // The letters before the last two are ordinary data at the end of the record: "A" for ACK,
      // "OV" for OVER. They are below 0x80, so the check for high bytes stops short of them.
      const std::size_t lead = word.size() - 2;
      EXPECT_GT(data.size(), 90u);
      EXPECT_TRUE(std::all_of(data.begin(), data.end() - static_cast<std::ptrdiff_t>(lead),
                              [](std::uint8_t b) { return b >= 0x80; }))
          << i;
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(records[j], data) << j << " and " << i;
    }
  }
  EXPECT_FALSE(IsSpellableWord("READ"));
  // The last variant still keeps every byte high.
  const Bytes last = SpellingRecord(9, "ACK", 3720);
  EXPECT_TRUE(std::all_of(last.begin(), last.end() - 1, [](std::uint8_t b) { return b >= 0x80; }));
  const Bytes lastLine = EncodeRecord(9, last);
  EXPECT_EQ(std::string(lastLine.end() - 4, lastLine.end()), "ACK\r");
}

// The line closed mid-transfer: after record 1's ACK, as an adapter pulled
// out. Plugged back in, the terminal serves the rest from sequence 0.
TEST(DataTerminalSim, UnpluggedAfterARecordClosesTheLineOnceAndServesTheRestAfterIt) {
  Faults f;
  f.unplugAfter = 1;
  DataTerminal t({B("r1"), B("r2")}, f);
  EXPECT_EQ(Say(t, "READ\r"), Cat(B("ACK\r"), EncodeRecord(0, B("r1"))));
  const std::string ack = "ACK\r";
  // Calls Receive directly because the answer holds no bytes, only the unplug flag, which Say
  // would lose.
  const Outputs closing = t.Receive(reinterpret_cast<const std::uint8_t*>(ack.data()), ack.size());
  ASSERT_EQ(closing.size(), 1u);
  EXPECT_TRUE(closing[0].unplug);
  EXPECT_TRUE(closing[0].bytes.empty());
  EXPECT_FALSE(t.Transferring());
  EXPECT_EQ(t.stats().recordsAcked, 1);
  EXPECT_EQ(t.stats().unplugs, 1);

  EXPECT_EQ(Say(t, "NAK\r"), Bytes{}) << "no transfer until a new READ";
  // The ACK counted before the line closed, so r1 is not sent again and r2 takes sequence 0.
  EXPECT_EQ(Say(t, "READ\r"), Cat(B("ACK\r"), EncodeRecord(0, B("r2"))));
  EXPECT_EQ(Say(t, "ACK\r"), B("OVER\r")) << "the fault happens once";
  EXPECT_EQ(t.stats().unplugs, 1);
}

TEST(DataTerminalSim, CorruptsAboutTheAskedShareAndEveryDamagedLineFailsItsCheckSum) {
  Faults f;
  f.corruptPercent = 5;
  f.seed = 7;
  const auto records = GeneratedRecords(1000, 30);
  DataTerminal t(records, f);
  Bytes line = Say(t, "READ\r");
  // The first answer starts with the ACK and its CR; without them the line begins at the sequence
  // byte, as CheckSumHolds expects.
  line.erase(line.begin(), line.begin() + 4);
  int damaged = 0, delivered = 0;
  while (line != B("OVER\r")) {
    if (CheckSumHolds(line)) {
      // The count of good lines is also the index of the record due, because a NAK never advances
      // the terminal.
      EXPECT_EQ(Bytes(line.begin() + 1, line.end() - 3), records[delivered]);
      ++delivered;
      line = Say(t, "ACK\r");
    } else {
      // A CR among the damaged bytes would end the line early for a collector that reads up to CR.
      EXPECT_EQ(std::count(line.begin(), line.end(), 0x0D), 1) << "only the final CR";
      ++damaged;
      line = Say(t, "NAK\r");
    }
  }
  EXPECT_EQ(delivered, 1000);
  EXPECT_EQ(damaged, t.stats().linesDamaged);
  // Repeated lines can be damaged again, so 1000 deliveries at 5 percent need about 1053 lines,
  // some 53 of them damaged. The limits leave room for chance on both sides.
  EXPECT_GT(damaged, 25);
  EXPECT_LT(damaged, 80);
}

TEST(DataTerminalSim, CradleAnswersOnlyAtItsRateAndSwitchesOnCommand) {
  DataTerminal terminal({B("r1")}, {});
  IrCradle cradle(terminal, 57600);
  const std::uint8_t probe = 0x0F;
  for (std::uint32_t rate : {9600u, 115200u, 38400u}) {
    for (const Output& o : cradle.Receive(&probe, 1, rate)) EXPECT_TRUE(o.bytes.empty());
  }
  Outputs answer = cradle.Receive(&probe, 1, 57600);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].bytes, Bytes{0x0F});

  const Bytes command{0x07, '6', 'Q'};
  cradle.Receive(command.data(), command.size(), 57600);
  // The command was sent at the old rate; from here on the cradle answers at the new one, and
  // 57600 gets no reply.
  EXPECT_EQ(cradle.rate(), 115200u);

  const Bytes read = B("READ\r");
  for (const Output& o : cradle.Receive(read.data(), read.size(), 57600)) EXPECT_TRUE(o.bytes.empty());
  Bytes got;
  for (const Output& o : cradle.Receive(read.data(), read.size(), 115200))
    got.insert(got.end(), o.bytes.begin(), o.bytes.end());
  EXPECT_EQ(got, Cat(B("ACK\r"), EncodeRecord(0, B("r1"))));

  // Unanswered input is logged as well: three probes at wrong rates, the answered probe at index
  // 3, the command, and READ at the old and at the new rate.
  ASSERT_EQ(cradle.events().size(), 7u);
  EXPECT_EQ(cradle.events()[3].lineRate, 57600u);
  EXPECT_TRUE(cradle.events()[3].answered);
}

// The modem's answers to one line: their bytes, and the delay before each.
struct Heard {
  Bytes bytes;
  std::vector<int> delays;
};
Heard Tell(HayesModem& modem, const std::string& line) {
  Heard heard;
  for (const Output& o : modem.Receive(reinterpret_cast<const std::uint8_t*>(line.data()), line.size())) {
    heard.bytes.insert(heard.bytes.end(), o.bytes.begin(), o.bytes.end());
    // Outputs without bytes add no delay, so the entries match the pieces that were really heard.
    if (!o.bytes.empty()) heard.delays.push_back(o.delayMs);
  }
  return heard;
}

TEST(DataTerminalSim, ModemAnswersCommandsThenTheTerminalCallsThroughIt) {
  DataTerminal terminal({B("r1")}, {});
  HayesModem modem(terminal, {.echo = true, .rings = 2, .ringAfterMs = 1500});
  EXPECT_EQ(Tell(modem, "ATH0\r").bytes, B("ATH0\r\r\nOK\r\n")) << "echo, then the answer";
  EXPECT_EQ(Tell(modem, "READ\r").bytes, B("READ\r")) << "no command, no call yet: nothing for the terminal";

  const Heard armed = Tell(modem, "ATE0S0=1X3\r");
  // The command line is still echoed, since echo was on when it arrived; E0 takes effect for the
  // lines after it. S0=1 makes the modem pick up by itself, so two rings and CONNECT follow the
  // OK.
  EXPECT_EQ(armed.bytes, B("ATE0S0=1X3\r\r\nOK\r\n\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 115200\r\n"));
  EXPECT_EQ(armed.delays.back(), 0);
  EXPECT_EQ(std::count(armed.delays.begin(), armed.delays.end(), 1500), 1) << "the call comes 1.5 s later";
  EXPECT_EQ(modem.callsConnected(), 1);

  // In the call, without echo, the terminal answers.
  EXPECT_EQ(Tell(modem, "READ\r").bytes, Cat(B("ACK\r"), EncodeRecord(0, B("r1"))));
  // The next run's hang-up drops the call; the modem answers it as a command.
  EXPECT_EQ(Tell(modem, "ATH0\r").bytes, B("\r\nOK\r\n"));
  // The call is gone and echo is off, so the line neither reaches the terminal nor comes back.
  EXPECT_EQ(Tell(modem, "ACK\r").bytes, Bytes{});
  // Commands are kept without their CR, and lines such as READ are not among them.
  EXPECT_EQ(modem.commands(), (std::vector<std::string>{"ATH0", "ATE0S0=1X3", "ATH0"}));
}

TEST(DataTerminalSim, ModemToldToRefuseAnswersErrorAndNeverConnects) {
  DataTerminal terminal({B("r1")}, {});
  HayesModem modem(terminal, {.refuse = true});
  EXPECT_EQ(Tell(modem, "ATH0\r").bytes, B("\r\nERROR\r\n"));
  EXPECT_EQ(Tell(modem, "ATE0S0=1X3\r").bytes, B("\r\nERROR\r\n"));
  EXPECT_EQ(modem.callsConnected(), 0);
}

TEST(DataTerminalSim, LogsBytesInHexWithTheirText) {
  const Bytes b{'R', 'E', 'A', 'D', 0x0D};
  // The CR has no printable form and shows as a dot in the text column.
  EXPECT_EQ(HexLog::Format("rx", b.data(), b.size()), "rx 52 45 41 44 0D  READ.");
}

}  // namespace
}  // namespace dtsim
