// The fault explorer at a small bound, and the schedules that once lost
// acknowledged records, each replayed. The wider bounds are scripts/explore
// --goals.

#include <gtest/gtest.h>

#include "explorer.h"

namespace {

using explore::Config;
using explore::Verdict;

std::string Describe(const explore::Tally& tally) {
  std::string text;
  for (const auto& [schedule, outcome] : tally.defects)
    text += "\n  " + explore::FormatSchedule(schedule) + ": " + outcome.why;
  for (const auto& [schedule, outcome] : tally.notCompleted)
    text += "\n  one fault, not done: " + explore::FormatSchedule(schedule) + " " + explore::VerdictName(outcome.verdict);
  return text;
}

// Both ways a terminal may take a READ heard in the middle of a transfer.
class ExplorerBothTerminals : public ::testing::TestWithParam<bool> {
 protected:
  Config Bound(int records, int faults) {
    Config config;
    config.records = records;
    config.faults = faults;
    config.ackReadInTransfer = GetParam();
    return config;
  }
};

TEST_P(ExplorerBothTerminals, OneFaultOfAnyKindEndsCompletedWithEveryRecordStoredOnce) {
  // Eleven records take the sequence past 9. The only exception is the
  // terminal's "OVER\r" lost, counted apart as (e).
  for (int records : {3, 11}) {
    const explore::Tally tally = explore::Explore(Bound(records, 1));
    EXPECT_EQ(tally.notCompletedOneFault, 0) << records << " records" << Describe(tally);
    EXPECT_EQ(tally.Count(Verdict::Defect), 0) << Describe(tally);
    EXPECT_GT(tally.Count(Verdict::OverLost), 0) << "the lost OVER is among the schedules";
  }
}

TEST_P(ExplorerBothTerminals, TwoFaultsOfAnyKindLoseNoAcknowledgedRecord) {
  const explore::Tally tally = explore::Explore(Bound(3, 2));
  EXPECT_GT(tally.schedules, 5000);
  EXPECT_EQ(tally.Count(Verdict::Defect), 0) << Describe(tally);
  EXPECT_EQ(tally.completedMissing, 0) << "a run ended completed with records missing, (b) to (d) aside";
}

TEST_P(ExplorerBothTerminals, RecordsThatSpellAControlWordAreRecordsUnderOneFault) {
  for (const char* word : {"ACK", "NAK", "OVER"}) {
    Config config = Bound(3, 1);
    config.spell = word;
    const explore::Tally tally = explore::Explore(config);
    EXPECT_EQ(tally.notCompletedOneFault, 0) << word << Describe(tally);
    EXPECT_EQ(tally.Count(Verdict::Defect), 0) << word << Describe(tally);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ExplorerBothTerminals, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "AckReadInTransfer" : "RestartOnRead"; });

// A collector that takes every copy of its last record for "our ACK was
// lost" loses records under two faults: the explorer must say so, and the
// schedule it prints must lose them again when replayed.
TEST(Explorer, CatchesACollectorThatAcknowledgesEveryCopy) {
  Config config;
  config.records = 3;
  config.faults = 2;
  config.acknowledgeEveryCopy = true;
  const explore::Tally tally = explore::Explore(config);
  ASSERT_GT(tally.Count(Verdict::Defect), 0);
  const auto& [schedule, outcome] = tally.defects.front();
  explore::Schedule replayed;
  ASSERT_TRUE(explore::ParseSchedule(explore::FormatSchedule(schedule), replayed));
  EXPECT_EQ(replayed, schedule);
  const explore::Outcome again = explore::RunSchedule(config, replayed);
  EXPECT_EQ(again.verdict, Verdict::Defect);
  EXPECT_EQ(again.why, outcome.why);

  // r0 doubled on the line, r1 (message 6 here, after the copy's ACK)
  // dropped: the copy's ACK makes the terminal forget r1 before it arrives.
  explore::Schedule doubled;
  ASSERT_TRUE(explore::ParseSchedule("3:double,6:drop", doubled));
  EXPECT_EQ(explore::RunSchedule(config, doubled).verdict, Verdict::Defect);
}

// Schedules that lost acknowledged records before the rule of the two
// copies; the message numbers count every message of the run, both ways.
TEST(Explorer, SchedulesThatOnceLostRecordsLoseNone) {
  struct Case {
    const char* name;
    const char* schedule;
    bool ackReadInTransfer;
  };
  const Case cases[] = {
      {"r0 doubled, r1 dropped", "3:double,5:drop", false},
      {"r0 damaged, our NAK doubled, r1 dropped", "3:damage,4:double,6:drop", false},
      {"r1 doubled, r2 dropped", "5:double,7:drop", false},
      {"r0 cut in two by a made CR, r1 dropped", "3:cr-made,6:drop", false},
      {"the READ's ACK late, its second sending damaged, r2 dropped", "2:late,5:damage,11:drop", true},
      {"the READ's ACK cut in two, our NAK late, r2 dropped", "2:cr-made,4:late,16:drop", false},
      {"the READ's ACK cut in two, our NAK late, r2 dropped", "2:cr-made,4:late,16:drop", true},
      {"the first record lost after the READ was taken", "3:drop", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.schedule);
    Config config;
    config.records = 3;
    config.ackReadInTransfer = c.ackReadInTransfer;
    explore::Schedule schedule;
    ASSERT_TRUE(explore::ParseSchedule(c.schedule, schedule));
    std::vector<std::string> trace;
    const explore::Outcome outcome = explore::RunSchedule(config, schedule, &trace);
    std::string shown;
    for (const std::string& line : trace) shown += line + "\n";
    EXPECT_NE(outcome.verdict, Verdict::Defect) << outcome.why << "\n" << shown;
    EXPECT_EQ(outcome.ackedNotHeld, 0) << shown;
  }
}

}  // namespace
