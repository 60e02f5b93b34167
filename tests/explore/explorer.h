#pragma once
// The fault explorer: the collector's own exchange (CollectBytes, the
// response time-out, SendToTerminal) against the data terminal simulator's
// terminal, on virtual time, with a first-in-first-out line each way. Every
// schedule of up to k faults (one at most per message) is run, depth first,
// and the outcome of each is checked against the collector's promise: every
// record the terminal forgot is in the output, whole, once, in order, within
// the run; nothing stored that the terminal did not send; only "READ\r",
// "ACK\r" and "NAK\r" written; no run without an end.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "line_faults.h"

namespace explore {

struct Config {
  int records = 3;
  int faults = 2;
  std::vector<Fault> kinds;       // empty: every kind
  bool ackReadInTransfer = false;  // the terminal answers a READ heard mid-transfer with "ACK\r" alone
  std::string spell;               // "": plain records; "ACK", "NAK", "OVER": records whose line ends in that word
  // A defect planted in the collector, for the explorer's own test: every
  // whole copy of the last stored record gets an ACK, as the plain rule of
  // "a repeat means our ACK was lost" would have it.
  bool acknowledgeEveryCopy = false;
};

// A fault on the n-th message sent on the line (both directions counted
// together, from 1), in the order the run sends them.
struct ScheduledFault {
  int message = 0;
  Fault fault = Fault::Drop;
  bool operator==(const ScheduledFault&) const = default;
};
using Schedule = std::vector<ScheduledFault>;

// "4:double,9:drop"; the empty text is the fault-free schedule.
std::string FormatSchedule(const Schedule& schedule);
bool ParseSchedule(const std::string& text, Schedule& schedule);

// How a schedule ended, the worst first. The classes (a) to (e) are
// outcomes no collector can prevent, counted apart; see explorer.cpp.
enum class Verdict : std::uint8_t {
  Defect,
  NakTurnedIntoAck,    // (b)
  AckDoubled,          // (d)
  SwapAccepted,        // (c)
  OverLost,            // (e)
  StoredAgainNextRun,  // (a)
  Clean,
};
const char* VerdictName(Verdict verdict);

// A message as the run sent it, before any fault.
struct Sending {
  bool toTerminal = false;
  Bytes bytes;
  bool record = false;
  std::string name;  // "C>T ACK (2nd)", "T>C r1 (1st)"
};

struct Outcome {
  Verdict verdict = Verdict::Clean;
  std::string why;                 // what broke the promise, for a defect
  std::int32_t ending = 0;         // how the first run ended: 0 completed, else its error code
  bool everyRecordOnce = false;    // the first run completed with every record stored once
  int ackedNotHeld = 0;            // ACKs of ours the terminal applied to a record we did not hold
  bool completedMissing = false;   // a run ended completed while the terminal held records or forgot one we lack
  std::vector<Sending> sendings;   // the first run's messages, for the search to put faults on
};

// Runs one schedule: the run, and when it leaves records on the terminal a
// fault-free run after it. With `trace`, every byte on the line and the
// exchange's counters after each step are written to it.
Outcome RunSchedule(const Config& config, const Schedule& schedule, std::vector<std::string>* trace = nullptr);

// The tally of a search.
struct Tally {
  long schedules = 0;
  std::map<Verdict, long> verdicts;
  long ackedNotHeld = 0;       // schedules in which an ACK of ours went to a record we did not hold
  long completedMissing = 0;   // schedules with a run that ended completed while records were missing, (b) to (d) aside
  long notCompletedOneFault = 0;  // one-fault schedules that did not end completed with every record once, (e) aside
  std::vector<std::pair<Schedule, Outcome>> defects;       // the first few, with their outcomes
  std::vector<std::pair<Schedule, Outcome>> notCompleted;  // the first few of those one-fault schedules

  long Count(Verdict verdict) const {
    const auto found = verdicts.find(verdict);
    return found == verdicts.end() ? 0 : found->second;
  }
};

// Every schedule of up to config.faults faults. `onEach` sees each outcome as it comes.
Tally Explore(const Config& config, const std::function<void(const Schedule&, const Outcome&)>& onEach = {});

}  // namespace explore
