// The relay's fault decisions and the line that carries them out, on given
// times: no pseudo-terminal, no clock.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "faults.h"
#include "relay_options.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts of each fault over the first `n` bytes of one direction.
struct Tally {
  int cut = 0, delay = 0, split = 0, drop = 0, flip = 0, dup = 0;
};
Tally Count(std::uint64_t seed, const Rates& rates, Direction d, int n) {
  Tally t;
  for (int i = 0; i < n; ++i) {
    // The index is the byte's position in the stream of one direction, so the tally depends on
    // nothing but the arguments.
    const ByteFault f = Decide(seed, rates, d, static_cast<std::uint64_t>(i));
    t.cut += f.cut;
    t.delay += f.delayed;
    t.split += f.split;
    t.drop += f.drop;
    // A negative flipBit means no flip, because 0 is a valid bit number.
    t.flip += f.flipBit >= 0;
    t.dup += f.dup;
    // Only bits 0 to 6 may be flipped; the top bit of a byte stays as it was.
    EXPECT_LT(f.flipBit, 7);
  }
  return t;
}

TEST(FaultDecisions, FollowTheRates) {
  const struct {
    const char* name;
    Rates rates;
    Tally expected;  // over 100000 bytes, each within three standard deviations
  } cases[] = {
      {"none", Rates{}, {}},
      {"every byte flipped", Rates{.flip = 1}, {.flip = 100000}},
      {"one in a hundred dropped", Rates{.drop = 0.01}, {.drop = 1000}},
      {"a mix", Rates{.flip = 0.002, .dup = 0.005, .split = 0.01, .delay = 0.001, .delayMs = 500},
       {.delay = 100, .split = 1000, .flip = 200, .dup = 500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tally t = Count(7, c.rates, Direction::toDevice, 100000);
    // The square root of the expected count stands in for the standard deviation: 1000 may be off
    // by 94. An expected 0 allows no deviation, so a fault with rate 0 must not happen even once.
    const auto near = [](int got, int want) { return std::abs(got - want) <= 3 * std::sqrt(want); };
    EXPECT_PRED2(near, t.cut, c.expected.cut);
    EXPECT_PRED2(near, t.delay, c.expected.delay);
    EXPECT_PRED2(near, t.split, c.expected.split);
    EXPECT_PRED2(near, t.drop, c.expected.drop);
    EXPECT_PRED2(near, t.flip, c.expected.flip);
    EXPECT_PRED2(near, t.dup, c.expected.dup);
  }
}

TEST(FaultDecisions, AreAFunctionOfSeedDirectionAndPosition) {
  const Rates rates{.flip = 0.05, .drop = 0.05, .cut = 0.01};
  auto pattern = [&](std::uint64_t seed, Direction d) {
    std::string p;
    for (std::uint64_t i = 0; i < 2000; ++i) {
      const ByteFault f = Decide(seed, rates, d, i);
      // One character per byte, with cut before drop before flip; where several faults meet, the
      // first in that order shows.
      p += f.cut ? 'c' : f.drop ? 'd' : f.flipBit >= 0 ? static_cast<char>('0' + f.flipBit) : '.';
    }
    return p;
  };
  EXPECT_EQ(pattern(42, Direction::toDevice), pattern(42, Direction::toDevice));
  EXPECT_NE(pattern(42, Direction::toDevice), pattern(43, Direction::toDevice));
  EXPECT_NE(pattern(42, Direction::toDevice), pattern(42, Direction::toProgram));
}

// The bytes a line gives out at each time, one write per entry.
std::vector<std::pair<std::int64_t, Bytes>> Drain(FaultLine& line, std::int64_t until) {
  std::vector<std::pair<std::int64_t, Bytes>> writes;
  // Steps through each millisecond up to and including the limit, and asks again at the same time
  // until nothing is left. Pieces that a pause separates thus appear as entries of their own with
  // the time they came due.
  for (std::int64_t t = 0; t <= until; ++t)
    for (Bytes b = line.Due(t); !b.empty(); b = line.Due(t)) writes.push_back({t, b});
  return writes;
}

// A seed and position where `want` happens alone, so a fixture shows it.
std::uint64_t SeedWhere(const Rates& rates, std::uint64_t index, bool (*want)(const ByteFault&)) {
  // The search has no upper limit, so a condition the rates cannot meet would never return. With
  // one rate of 0.3, nine quiet positions and one hit come together in roughly one seed of 80.
  for (std::uint64_t seed = 0;; ++seed) {
    bool clean = true;
    // Ten positions are checked, more than the five bytes of the fixture; a longer chunk could
    // meet faults beyond them.
    for (std::uint64_t i = 0; i < 10 && clean; ++i)
      if (i != index) {
        const ByteFault f = Decide(seed, rates, Direction::toProgram, i);
        // A pause of 0 rules out both split and delay. The decisions are those for toProgram, so
        // the line under test must use that direction too.
        clean = !f.cut && f.pauseMs == 0 && !f.drop && f.flipBit < 0 && !f.dup;
      }
    if (clean && want(Decide(seed, rates, Direction::toProgram, index))) return seed;
  }
}

TEST(FaultLine, CarriesOutEachFault) {
  const Bytes chunk = {0x02, 0x30, 0x35, 0x03, 0x36};
  const struct {
    const char* name;
    Rates rates;
    bool (*want)(const ByteFault&);
    // A split holds the rest back 20 ms unless the rates say otherwise, hence 120; a delay of 500
    // gives 600. After a cut the two bytes before it still go out, and the faulty byte and its
    // followers are lost.
    std::vector<std::pair<std::int64_t, Bytes>> writes;  // read at time 100, byte 2 meets the fault
    bool cut;
  } cases[] = {
      {"clean", Rates{}, [](const ByteFault&) { return true; }, {{100, chunk}}, false},
      {"drop", Rates{.drop = 0.3}, [](const ByteFault& f) { return f.drop && f.pauseMs == 0; },
       {{100, {0x02, 0x30, 0x03, 0x36}}}, false},
      {"dup", Rates{.dup = 0.3}, [](const ByteFault& f) { return f.dup && f.pauseMs == 0; },
       {{100, {0x02, 0x30, 0x35, 0x35, 0x03, 0x36}}}, false},
      {"split", Rates{.split = 0.3}, [](const ByteFault& f) { return f.split && !f.delayed; },
       {{100, {0x02, 0x30}}, {120, {0x35, 0x03, 0x36}}}, false},
      {"delay holds back all that follows", Rates{.delay = 0.3, .delayMs = 500},
       [](const ByteFault& f) { return f.delayed && !f.split && !f.drop && !f.dup && f.flipBit < 0; },
       {{100, {0x02, 0x30}}, {600, {0x35, 0x03, 0x36}}}, false},
      {"cut", Rates{.cut = 0.3}, [](const ByteFault& f) { return f.cut; }, {{100, {0x02, 0x30}}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t seed = SeedWhere(c.rates, 2, c.want);
    FaultLine line(seed, c.rates, Direction::toProgram);
    const auto faults = line.Take(chunk.data(), chunk.size(), 100);
    EXPECT_EQ(faults.size(), std::string(c.name) == "clean" ? 0u : 1u);
    if (!faults.empty()) {
      // rfind with position 0 tests for a prefix: the message must name byte 2, counted from 0.
      EXPECT_EQ(faults[0].rfind("#2 ", 0), 0u) << faults[0];
    }
    // 2000 lies well past the latest write at 600, so bytes held back by a pause are seen as well.
    EXPECT_EQ(Drain(line, 2000), c.writes);
    EXPECT_EQ(line.CutNow(2000), c.cut);
  }
}

TEST(FaultLine, FlipsOneDataBitAndSaysWhich) {
  const Rates rates{.flip = 0.3};
  const std::uint64_t seed = SeedWhere(rates, 0, [](const ByteFault& f) { return f.flipBit >= 0 && !f.dup; });
  // Asks for the bit the line will flip instead of fixing it in the test. If it is 3, 06 becomes
  // 0E.
  const int bit = Decide(seed, rates, Direction::toProgram, 0).flipBit;
  FaultLine line(seed, rates, Direction::toProgram);
  const Bytes sent = {0x06};
  const auto faults = line.Take(sent.data(), 1, 0);
  const std::uint8_t flipped = static_cast<std::uint8_t>(0x06 ^ (1 << bit));
  EXPECT_EQ(line.Due(0), Bytes{flipped});
  ASSERT_EQ(faults.size(), 1u);
  char text[64];
  std::snprintf(text, sizeof text, "#0 flip bit %d: 06 -> %02X", bit, flipped);
  EXPECT_EQ(faults[0], text);
}

TEST(FaultLine, SameSeedSameFaultsHoweverTheReadsFall) {
  const Rates rates{.flip = 0.05, .drop = 0.05, .dup = 0.05};
  Bytes traffic;
  for (int i = 0; i < 300; ++i) traffic.push_back(static_cast<std::uint8_t>(0x20 + i % 90));
  auto relay = [&](std::size_t readSize) {
    // A new line for each run, so positions count from 0 again and both runs meet the same
    // decisions.
    FaultLine line(99, rates, Direction::toDevice);
    Bytes out;
    for (std::size_t at = 0; at < traffic.size(); at += readSize) {
      // The last read may be short: in steps of 7, the 300 bytes end with a read of 6.
      line.Take(traffic.data() + at, std::min(readSize, traffic.size() - at), 0);
      // The rates contain no split or delay, so everything is due at time 0 and the loop empties
      // the line.
      for (Bytes b = line.Due(0); !b.empty(); b = line.Due(0)) out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  };
  const Bytes whole = relay(traffic.size());
  // Without at least one fault, the comparisons below would hold for a line that does nothing.
  EXPECT_NE(whole, traffic);
  EXPECT_EQ(relay(1), whole);
  EXPECT_EQ(relay(7), whole);
}

TEST(RelayOptions, CommandLine) {
  // Values may follow an equals sign or stand as the next argument, and delay takes a rate and
  // milliseconds joined by a colon. The seed is the largest 64-bit value; one more is among the
  // refused lines below.
  const auto parsed = ParseRelayOptions({"/dev/pts/9", "--seed", "18446744073709551615", "--flip=0.01", "--drop",
                                         "0.002", "--dup", "1e-3", "--split", "0.5", "--delay", "0.001:3000", "--cut",
                                         "0", "--split-pause", "5"});
  ASSERT_EQ(parsed.error, "");
  const RelayOptions& o = parsed.options;
  EXPECT_EQ(o.device, "/dev/pts/9");
  EXPECT_TRUE(o.seedGiven);
  EXPECT_EQ(o.seed, UINT64_MAX);
  EXPECT_DOUBLE_EQ(o.rates.flip, 0.01);
  EXPECT_DOUBLE_EQ(o.rates.drop, 0.002);
  EXPECT_DOUBLE_EQ(o.rates.dup, 0.001);
  EXPECT_DOUBLE_EQ(o.rates.split, 0.5);
  EXPECT_DOUBLE_EQ(o.rates.delay, 0.001);
  EXPECT_EQ(o.rates.delayMs, 3000u);
  EXPECT_EQ(o.rates.splitMs, 5u);
  EXPECT_FALSE(ParseRelayOptions({"/dev/pts/9"}).options.seedGiven);

  // Exactly one device is required, and rates outside 0 to 1 are refused. The first line has no
  // arguments, so the failure message must not call back() on it.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{}, {"a", "b"}, {"a", "--flip", "1.5"}, {"a", "--drop", "-0.1"},
                                             {"a", "--delay", "0.1"}, {"a", "--delay", "0.1:"}, {"a", "--seed", "x"},
                                             {"a", "--seed", "18446744073709551616"}, {"a", "--what"}})
    EXPECT_NE(ParseRelayOptions(bad).error, "") << (bad.empty() ? "" : bad.back());
  EXPECT_TRUE(ParseRelayOptions({"--help"}).help);
  const std::string help = RelayHelpText("fault_relay");
  for (const char* option : {"--seed", "--flip", "--drop", "--dup", "--split", "--split-pause", "--delay", "--cut",
                             "--baud", "--help", "DEVICE"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
