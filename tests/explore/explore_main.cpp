// explore: every schedule of up to k line faults against the collector's
// exchange and the data terminal, on virtual time. Run by scripts/explore;
// see --help.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "explorer.h"

namespace {

// The fault kinds are printed from FaultKinds(), between two halves of fixed text, so a kind added
// to that table shows up in the help without an edit here.
void Usage() {
  std::printf(
      "usage: explore [--records N] [--faults K] [--kinds KIND,KIND...] [--terminal restart|ack-read|both]\n"
      "               [--spell ACK|NAK|OVER] [--replay SCHEDULE] [--show N]\n"
      "\n"
      "Runs the collector's exchange against the data terminal over a line that\n"
      "carries every schedule of at most K faults (one at most per message), and\n"
      "checks after each that every record the terminal forgot is in the output,\n"
      "whole, once and in order. Prints a line per terminal behaviour:\n"
      "schedules, defects and the outcomes no collector can prevent:\n"
      "  (a) stored, our ACK never reached the terminal: it comes again next run\n"
      "  (b) our NAK turned into ACK on the line: the terminal drops a refused record\n"
      "  (c) two data bytes swapped, which the check-sum cannot see, accepted\n"
      "  (d) our ACK doubled on the line: the terminal forgets a record not yet sent whole\n"
      "  (e) the terminal's OVER lost after the last record: the run ends on its time-out\n"
      "and as columns: 'wrong ACK', schedules in which the terminal applied an ACK of\n"
      "ours to a record we did not hold; 'done, missing', runs that ended completed\n"
      "while records were missing; '1 fault, not done', one-fault schedules that did\n"
      "not end completed with every record once ((e) aside).\n"
      "\n"
      "  --records N    records in the terminal (default 3; 11 wraps the sequence)\n"
      "  --faults K     faults per schedule at most (default 2)\n"
      "  --kinds LIST   fault kinds (default all):\n");
  for (const explore::FaultKind& kind : explore::FaultKinds()) std::printf("                   %-11s %s\n", kind.name, kind.effect);
  std::printf(
      "  --terminal T   restart: a READ heard mid-transfer restarts it at sequence 0;\n"
      "                 ack-read: it gets \"ACK\\r\" alone and the transfer goes on;\n"
      "                 both (default)\n"
      "  --spell WORD   records whose data and check bytes end the line in WORD\n"
      "  --replay S     runs one schedule (\"4:double,9:drop\": the message sent 4th\n"
      "                 doubled, the 9th dropped) with a trace of every byte\n"
      "  --show N       defects printed with their schedules (default 5)\n"
      "  --list         every schedule with how it ended\n"
      "  --plant-ack-every-copy\n"
      "                 a defect planted in the collector (every copy of its last\n"
      "                 record acknowledged), to see the explorer find it\n");
}

// Appends to kinds as it reads, so on a false return the names before the unknown one are already
// in the list; main then gives up with status 2. A text with no names leaves kinds empty, which
// Explore takes as every kind.
bool Split(const std::string& text, std::vector<explore::Fault>& kinds) {
  std::stringstream in(text);
  std::string name;
  while (std::getline(in, name, ',')) {
    const std::optional<explore::Fault> fault = explore::FaultNamed(name);
    if (!fault) {
      std::fprintf(stderr, "explore: no fault kind named '%s'\n", name.c_str());
      return false;
    }
    kinds.push_back(*fault);
  }
  return true;
}

// Builds the command that repeats one schedule of the search. It carries the settings a single run
// depends on: records, spelling, the planted defect and the terminal's behaviour. The limits of
// the search, --faults and --kinds, are left out because RunSchedule does not use them.
std::string Command(const explore::Config& config, bool ackRead, const std::string& schedule) {
  std::string command = "scripts/explore --records " + std::to_string(config.records);
  if (!config.spell.empty()) command += " --spell " + config.spell;
  if (config.acknowledgeEveryCopy) command += " --plant-ack-every-copy";
  command += std::string(" --terminal ") + (ackRead ? "ack-read" : "restart");
  return command + " --replay " + schedule;
}

}  // namespace

// Exit status: 0 when no defect was found, 1 when at least one schedule ended in a defect, 2 when
// the options or the schedule could not be read.
int main(int argc, char** argv) {
  explore::Config config;
  std::string terminal = "both", replay;
  bool replaying = false;
  int show = 5;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Null when the option is the last argument. The options that take no value are therefore
    // dealt with before this pointer is tested.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    }
    if (arg == "--list") {
      list = true;
      continue;
    }
    if (arg == "--plant-ack-every-copy") {
      config.acknowledgeEveryCopy = true;
      continue;
    }
    if (!value) {
      std::fprintf(stderr, "explore: %s wants a value (see --help)\n", arg.c_str());
      return 2;
    }
    // Steps over the value, so the loop does not read it as an option of its own.
    ++i;
    // atoi gives 0 for a text that is not a number. For --records the range check below refuses
    // that; for --faults 0 is a valid setting and runs just the schedule without faults.
    if (arg == "--records") config.records = std::atoi(value);
    else if (arg == "--faults") config.faults = std::atoi(value);
    else if (arg == "--kinds") {
      if (!Split(value, config.kinds)) return 2;
    } else if (arg == "--terminal") terminal = value;
    else if (arg == "--spell") config.spell = value;
    else if (arg == "--replay") {
      replay = value;
      // A flag of its own, because a schedule without any fault is valid and can be replayed too.
      replaying = true;
    } else if (arg == "--show") show = std::atoi(value);
    else {
      std::fprintf(stderr, "explore: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    }
  }
  // --show is not checked: with zero or a negative number the loops below stop before their first
  // line.
  if (config.records < 1 || config.faults < 0 || (terminal != "restart" && terminal != "ack-read" && terminal != "both") ||
      (!config.spell.empty() && config.spell != "ACK" && config.spell != "NAK" && config.spell != "OVER")) {
    std::fprintf(stderr, "explore: bad option value (see --help)\n");
    return 2;
  }

  // The entries are values for ackReadInTransfer. With "both" neither condition excludes the
  // other, so the list becomes false, true: restart runs first, then ack-read.
  std::vector<bool> terminals;
  if (terminal != "ack-read") terminals.push_back(false);
  if (terminal != "restart") terminals.push_back(true);

  if (replaying) {
    explore::Schedule schedule;
    if (!explore::ParseSchedule(replay, schedule)) {
      std::fprintf(stderr, "explore: cannot read the schedule '%s'\n", replay.c_str());
      return 2;
    }
    int status = 0;
    for (bool ackRead : terminals) {
      config.ackReadInTransfer = ackRead;
      std::vector<std::string> trace;
      const explore::Outcome outcome = explore::RunSchedule(config, schedule, &trace);
      // The schedule is formatted again from its parsed form, so the line shows what was really
      // run, for instance without empty items between commas.
      std::printf("== %s\n", Command(config, ackRead, explore::FormatSchedule(schedule)).c_str());
      for (const std::string& line : trace) std::printf("%s\n", line.c_str());
      std::printf("verdict: %s%s%s\n\n", explore::VerdictName(outcome.verdict), outcome.why.empty() ? "" : ": ",
                  outcome.why.c_str());
      // Noted rather than returned at once, so that the other terminal behaviour is still
      // replayed.
      if (outcome.verdict == explore::Verdict::Defect) status = 1;
    }
    return status;
  }

  std::printf("%-9s %-8s %10s %8s %8s %8s %8s %8s %8s %10s %14s %18s %8s\n", "terminal", "records", "schedules",
              "defects", "(a)", "(b)", "(c)", "(d)", "(e)", "wrong ACK", "done, missing", "1 fault, not done",
              "seconds");
  int status = 0;
  for (bool ackRead : terminals) {
    config.ackReadInTransfer = ackRead;
    const auto start = std::chrono::steady_clock::now();
    // The callback is called once per schedule, the one without faults included, while the search
    // is still going on; the table line below can be printed only after it.
    explore::Tally tally = explore::Explore(config, [&](const explore::Schedule& schedule, const explore::Outcome& outcome) {
      if (!list) return;
      std::printf("  %-28s ended %-5d %s%s%s\n", explore::FormatSchedule(schedule).c_str(), outcome.ending,
                  explore::VerdictName(outcome.verdict), outcome.why.empty() ? "" : ": ", outcome.why.c_str());
    });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto count = [&tally](explore::Verdict v) { return tally.Count(v); };
    // The word given to --spell shares the column with the count, as in "3 OVER".
    const std::string records = std::to_string(config.records) + (config.spell.empty() ? "" : " " + config.spell);
    // The widths repeat those of the header line above; a column changed in one has to be changed
    // in the other.
    std::printf("%-9s %-8s %10ld %8ld %8ld %8ld %8ld %8ld %8ld %10ld %14ld %18ld %8.1f\n", ackRead ? "ack-read" : "restart",
                records.c_str(), tally.schedules, count(explore::Verdict::Defect),
                count(explore::Verdict::StoredAgainNextRun), count(explore::Verdict::NakTurnedIntoAck),
                count(explore::Verdict::SwapAccepted), count(explore::Verdict::AckDoubled),
                count(explore::Verdict::OverLost), tally.ackedNotHeld, tally.completedMissing,
                tally.notCompletedOneFault, seconds);
    // Explore keeps at most 20 schedules in this list, so a larger --show prints no more than
    // that. The count in the table covers all of them.
    int shown = 0;
    for (const auto& [schedule, outcome] : tally.defects) {
      if (shown++ >= show) break;
      std::printf("  defect: %s\n    %s\n", outcome.why.c_str(),
                  Command(config, ackRead, explore::FormatSchedule(schedule)).c_str());
    }
    shown = 0;
    // These schedules can carry any verdict except the lost OVER, a defect among them, so one
    // schedule may appear in both lists.
    for (const auto& [schedule, outcome] : tally.notCompleted) {
      if (shown++ >= show) break;
      std::printf("  one fault, not done (%s%s%s, ended %d):\n    %s\n", explore::VerdictName(outcome.verdict),
                  outcome.why.empty() ? "" : ": ", outcome.why.c_str(), outcome.ending,
                  Command(config, ackRead, explore::FormatSchedule(schedule)).c_str());
    }
    // Only defects fail the run. The outcomes (a) to (e) and the one-fault column are reported
    // without touching the exit status.
    if (count(explore::Verdict::Defect) > 0) status = 1;
  }
  return status;
}
