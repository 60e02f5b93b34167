// tallyport_soak: collections through a seeded faulty line, what the data
// terminal saw acknowledged checked against what is in the output. Run by
// scripts/soak-tallyport; see --help.
//
//   the collector (the real receiver and exchange natively, or Tallyport.exe
//   under Wine) <-> fault_relay (seeded faults) <-> the data terminal
//
// A station is one terminal memory of records, collected run after run (a
// failed run is simply run again, as a shop would) until the terminal has
// had every record acknowledged. The terminal forgets what it saw
// acknowledged, so every acknowledged record must be in the output.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collection_fakes.h"
#include "collection_run.h"
#include "process.h"
#include "pty_pair.h"
#include "run_state.h"
#include "serial_device_posix.h"
#include "serve.h"
#include "settings.h"
#include "soak_check.h"
#include "tallyport_fakes.h"
#include "wine_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
  std::uint64_t seed = 0;
  bool seedGiven = false;
  int records = 20000;  // natively, in all
  int wine = 2000;      // under Wine, in all
  int memory = 200;     // records in one station's terminal
  int length = 30;      // data bytes of a record
  int maxRuns = 40;     // runs of one station before it is given up
  int boundSeconds = 300;
  int station = -1;     // only this station (-1: all)
  std::vector<std::string> rates = {"--flip", "0.0005", "--drop", "0.0005", "--dup", "0.0005", "--split", "0.01",
                                    "--delay", "0.0005:1500", "--cut", "0.0001"};
};

const char* const kModeNames[] = {"Overwrite", "Append", "AutoFileName"};
enum Mode { kOverwrite, kAppend, kAuto };

// The records of one station: distinct, and distinct from every other
// station's, so a line of the output names its record.
std::vector<dtsim::Bytes> StationRecords(std::uint64_t seed, int station, int count, int length) {
  std::vector<dtsim::Bytes> records;
  std::mt19937_64 random(Mix(seed ^ Mix(static_cast<std::uint64_t>(station) + 1)));
  for (int i = 0; i < count; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "S%04dR%05d ", station, i);
    std::string text = head;
    while (static_cast<int>(text.size()) < length) text += static_cast<char>(0x21 + random() % 0x5E);
    text.resize(static_cast<std::size_t>(length));
    records.emplace_back(text.begin(), text.end());
  }
  return records;
}

std::uint32_t DataSum(const std::string& line) {
  return std::accumulate(line.begin(), line.end(), 0u, [](std::uint32_t s, char c) { return s + static_cast<unsigned char>(c); });
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// What one run did, as the terminal, the relay and the output saw it.
struct RunOutcome {
  int ackedBefore = 0, ackedAfter = 0;      // the terminal's acknowledged count
  std::vector<std::vector<std::string>> files;  // the run's output, per file it wrote
  std::string ending;                         // "completed", or the error that ended it
  bool hang = false;
  double seconds = 0;
  RelayTraffic relay;
};

struct Totals {
  long records = 0, acknowledged = 0, stored = 0;
  long lost = 0, doubled = 0, outOfOrder = 0, splitRuns = 0;  // defects
  long cut = 0, foreign = 0;  // of the records accepted altered: lines shorter than a record, others
  long storedTwiceAcrossRuns = 0, storedNotAcknowledged = 0, ackMadeOnLine = 0, alteredAccepted = 0;
  long overLost = 0;  // runs that ended on the time-out once the terminal had every record acknowledged
  long stations = 0, runs = 0, hangs = 0, stationsUnfinished = 0;
  std::map<std::string, long> endings;
  std::string details;

  long Defects() const { return lost + doubled + outOfOrder + splitRuns + hangs; }
};

// The terminal behind its faulty line for one run: the simulator serves a
// fresh pseudo-terminal, the relay stands between it and the collector.
class Line {
 public:
  Line(dtsim::Simulator& sim, const Options& o, std::uint64_t relaySeed) {
    thread_ = std::thread([this, &sim] { sim.Serve(pty_.master_fd(), stop_); });
    std::vector<std::string> command = {FAULT_RELAY, pty_.slave_path(), "--seed", std::to_string(relaySeed)};
    command.insert(command.end(), o.rates.begin(), o.rates.end());
    relay_ = StartTool(command, path_);
  }
  ~Line() { End(); }
  const std::string& path() const { return path_; }
  bool Started() const { return path_.rfind("/dev/", 0) == 0; }
  // The line is unplugged: what is still on its way is lost.
  RelayTraffic End() {
    RelayTraffic traffic;
    if (relay_) {
      relay_->Kill();
      traffic = ReadRelayLog(relay_->Output());
      relay_.reset();
    }
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return traffic;
  }

 private:
  testsupport::PtyPair pty_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::unique_ptr<testsupport::Process> relay_;
  std::string path_;
};

int Acknowledged(const dtsim::Simulator& sim) {
  return sim.Inspect([](const dtsim::DataTerminal& t, const dtsim::IrCradle*) { return t.stats().recordsAcked; });
}

// The line of one run; none when the relay did not start (the outcome says so).
std::unique_ptr<Line> OpenLine(dtsim::Simulator& sim, const Options& o, std::uint64_t relaySeed, RunOutcome& out) {
  out.ackedBefore = out.ackedAfter = Acknowledged(sim);
  auto line = std::make_unique<Line>(sim, o, relaySeed);
  if (line->Started()) return line;
  out.ending = "the relay did not start";
  return nullptr;
}

using FileTexts = std::map<std::string, std::string>;  // name: content

// What a run wrote, file by file: the files it made or changed; in Append
// only what follows the text that was there, and so in Overwrite, which
// replaces a file only after a completed run, the last of a station's.
std::vector<std::vector<std::string>> RunOutput(const FileTexts& before, const FileTexts& after, Mode mode) {
  std::vector<std::vector<std::string>> files;
  for (const auto& [name, text] : after) {
    const auto old = before.find(name);
    if (old != before.end() && old->second == text) continue;
    const bool appended = old != before.end() && mode != kAuto && text.compare(0, old->second.size(), old->second) == 0;
    files.push_back(OutputLines(appended ? text.substr(old->second.size()) : text));
  }
  return files;
}

// The file Overwrite keeps beside its output while a run is unfinished:
// no output of its own.
bool IsUnfinishedMark(const std::string& name) { return name.ends_with(".incomplete"); }

std::vector<std::string> AllLines(const FileTexts& files) {
  std::vector<std::string> all;
  for (const auto& [name, text] : files) {
    const auto lines = OutputLines(text);
    all.insert(all.end(), lines.begin(), lines.end());
  }
  return all;
}

// A station's output as a shop sees it between runs.
class NativeStation {
 public:
  explicit NativeStation(Mode mode) : mode_(mode) {
    comFolder_ = testsupport::MakeTempDir("tp-soak-com");
    SetSerialDeviceFolder(comFolder_);
    drives_.MakeDirectory("C:\\soak");
  }
  ~NativeStation() {
    SetSerialDeviceFolder("");
    fs::remove_all(comFolder_);
  }

  RunOutcome Run(dtsim::Simulator& sim, const Options& o, std::uint64_t relaySeed) {
    RunOutcome out;
    const auto line = OpenLine(sim, o, relaySeed, out);
    if (!line) return out;
    fs::remove(comFolder_ + "/com1");
    fs::create_symlink(line->path(), comFolder_ + "/com1");
    const auto before = Files();
    const std::size_t boxesBefore = boxes_.shown.size();
    const auto start = Clock::now();
    {
      testsupport::FakeWindow window;
      CollectorSettings& settings = window.context.settings;
      settings.comPort = 1;
      settings.saveMode =
          mode_ == kOverwrite ? SaveMode::Overwrite : mode_ == kAppend ? SaveMode::Append : SaveMode::AutoFileName;
      settings.directory = "C:\\soak";
      settings.fileName = mode_ == kAuto ? "" : "out.txt";
      settings.viewData = 0;
      settings.showErrors = 1;
      testsupport::StartWindow(window);
      while (!window.ended && Clock::now() - start < std::chrono::seconds(o.boundSeconds))
        testsupport::RunWindowForReal(window, 100);
      if (!window.ended) {
        out.hang = true;
        window.logic.Command(kAbortButton);
      }
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.relay = line->End();
    out.ackedAfter = Acknowledged(sim);
    out.ending = "completed";
    for (std::size_t i = boxesBefore; i < boxes_.shown.size(); ++i) out.ending = boxes_.shown[i].text;
    out.files = RunOutput(before, Files(), mode_);
    return out;
  }

  std::vector<std::string> FinalOutput() const { return AllLines(Files()); }

 private:
  FileTexts Files() const {
    FileTexts files;
    for (const auto& name : drives_.List("C:\\soak"))
      if (!IsUnfinishedMark(name)) files[name] = drives_.ReadFile("C:\\soak\\" + name);
    return files;
  }

  Mode mode_;
  std::string comFolder_;
  testsupport::DriveFolder drives_;
  testsupport::FakeMessageBoxes boxes_;
};

// Tallyport.exe under Wine, from the command line a scheduled collection
// uses: errors logged, not shown.
class WineStation {
 public:
  WineStation(Mode mode, int station) : mode_(mode), scenario_("tallyport-soak-" + std::to_string(station)) {
    scenario_.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
    fs::create_directories(scenario_.Path("out"));
  }

  RunOutcome Run(dtsim::Simulator& sim, const Options& o, std::uint64_t relaySeed) {
    RunOutcome out;
    const auto line = OpenLine(sim, o, relaySeed, out);
    if (!line) return out;
    if (com_ == 0) com_ = scenario_.AttachPort(line->path());
    else scenario_.PlugPort(com_, line->path());
    const auto before = Files(scenario_.Path("out"));
    const auto logsBefore = Logs();
    std::string path = "Z:" + scenario_.Path("out");
    for (char& c : path) c = c == '/' ? '\\' : c;
    if (mode_ != kAuto) path += "\\out.txt";
    const int saveMode = mode_ == kOverwrite ? 1 : mode_ == kAppend ? 2 : 4;
    const std::string commandLine = path + ",1," + std::to_string(com_) + ",1," + std::to_string(saveMode) + ",1,1,0,0,0,0,1,2";
    const auto start = Clock::now();
    testsupport::Process& program = scenario_.Start("Tallyport.exe", {commandLine});
    if (!program.Wait(std::chrono::seconds(o.boundSeconds))) {
      out.hang = true;
      program.Kill();
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    out.relay = line->End();
    out.ackedAfter = Acknowledged(sim);
    out.ending = "completed";
    for (const auto& log : Logs())
      if (!logsBefore.count(log)) out.ending = testsupport::ReadFile(log);
    if (!out.hang && program.exit_code() != 0) out.ending += " (exit code " + std::to_string(program.exit_code()) + ")";
    out.files = RunOutput(before, Files(scenario_.Path("out")), mode_);
    return out;
  }

  std::vector<std::string> FinalOutput() const { return AllLines(Files(scenario_.Path("out"))); }

 private:
  static bool IsErrorLog(const std::string& name) { return std::regex_match(name, std::regex(R"(Err\d{14}.*\.log)")); }
  // The output, without the error logs and the mark written beside it.
  static FileTexts Files(const std::string& folder) {
    FileTexts files;
    for (const auto& entry : fs::directory_iterator(folder))
      if (!IsErrorLog(entry.path().filename().string()) && !IsUnfinishedMark(entry.path().filename().string()))
        files[entry.path().filename().string()] = testsupport::ReadFile(entry.path().string());
    return files;
  }
  std::set<std::string> Logs() const {
    std::set<std::string> logs;
    for (const std::string& folder : {scenario_.folder(), scenario_.Path("out")})
      for (const auto& entry : fs::directory_iterator(folder))
        if (IsErrorLog(entry.path().filename().string())) logs.insert(entry.path().string());
    return logs;
  }

  Mode mode_;
  testsupport::Scenario scenario_;
  int com_ = 0;
};

long CountOf(const Bytes& bytes, const std::string& word) {
  long n = 0;
  for (auto it = bytes.begin(); (it = std::search(it, bytes.end(), word.begin(), word.end())) != bytes.end(); ++it) ++n;
  return n;
}

// A stored line as text: bytes outside printable ASCII as \xHH, so that a
// NUL or a control byte in an altered line does not cut the report.
std::string Shown(const std::string& line) {
  std::string shown;
  for (const unsigned char c : line) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    }
  }
  return shown;
}

// Judges one run against the station's records; `storedIn` maps a record
// to the runs that stored it, `altered` holds those stored altered.
void JudgeRun(const std::vector<dtsim::Bytes>& records, int run, const RunOutcome& out,
              std::map<int, std::set<int>>& storedIn, std::set<int>& altered, Totals& t, std::string& notes) {
  std::map<std::string, int> index;
  for (std::size_t i = 0; i < records.size(); ++i) index[std::string(records[i].begin(), records[i].end())] = static_cast<int>(i);
  if (out.files.size() > 1) {
    ++t.splitRuns;
    notes += "    the run wrote " + std::to_string(out.files.size()) + " files\n";
  }
  std::set<int> storedNow;
  int last = -1;
  for (const auto& file : out.files) {
    for (const std::string& line : file) {
      int found = -1;
      const auto it = index.find(line);
      if (it != index.end()) {
        found = it->second;
      } else {
        // The check-sum holds and the record is not one the terminal sent:
        // the line altered it in a way an additive sum cannot see.
        // It is the record expected next when its bytes add up to that
        // record's, or when it carries that record's name ("S0001R00124 ")
        // with a byte doubled, dropped or changed elsewhere.
        const int expected = last + 1;
        const std::string wanted = expected < static_cast<int>(records.size())
                                       ? std::string(records[expected].begin(), records[expected].end())
                                       : std::string();
        const std::string name = wanted.substr(0, wanted.find(' ') + 1);
        if (!wanted.empty() && ((line.size() == wanted.size() && DataSum(line) == DataSum(wanted)) ||
                                (name.size() > 1 && line.find(name) != std::string::npos))) {
          ++t.alteredAccepted;
          found = expected;
          altered.insert(found);
          notes += "    record " + std::to_string(expected + 1) + " accepted altered: " + Shown(line) + "\n";
        } else {
          bool isCut = false;
          for (const auto& r : records)
            if (!line.empty() && line.size() < r.size() && std::string(r.begin(), r.end()).compare(0, line.size(), line) == 0) isCut = true;
          // Stored, so its sequence and check-sum held: the line made it
          // from pieces of records in a way the additive sum cannot see.
          ++t.alteredAccepted;
          ++(isCut ? t.cut : t.foreign);
          notes += std::string("    accepted altered behind a good check-sum, a ") + (isCut ? "cut" : "foreign") +
                   " line: " + Shown(line) + "\n";
          continue;
        }
      }
      if (storedNow.count(found)) {
        ++t.doubled;
        notes += "    DOUBLED within the run: record " + std::to_string(found + 1) + "\n";
      } else if (found < last) {
        ++t.outOfOrder;
        notes += "    OUT OF ORDER: record " + std::to_string(found + 1) + " after " + std::to_string(last + 1) + "\n";
      }
      if (!storedNow.count(found) && !storedIn[found].empty()) ++t.storedTwiceAcrossRuns;
      storedNow.insert(found);
      storedIn[found].insert(run);
      last = std::max(last, found);
    }
  }
  // Each record the terminal saw acknowledged in this run must be stored by it.
  long missing = 0;
  std::string which;
  for (int i = out.ackedBefore; i < out.ackedAfter; ++i)
    if (!storedNow.count(i)) {
      ++missing;
      which += " " + std::to_string(i + 1);
    }
  const long madeOnLine = std::max(0L, CountOf(out.relay.toDeviceOut, "ACK\r") - CountOf(out.relay.toDeviceIn, "ACK\r"));
  const long forged = std::min(missing, madeOnLine);
  t.ackMadeOnLine += forged;
  t.lost += missing - forged;
  if (missing > forged) notes += "    LOST: " + std::to_string(missing - forged) + " acknowledged records not stored (of records" + which + ")\n";
  if (forged > 0) notes += "    " + std::to_string(forged) + " records dropped by the terminal on an ACK the line made\n";
  for (int i : storedNow)
    if (i >= out.ackedAfter) ++t.storedNotAcknowledged;
  t.acknowledged += out.ackedAfter - out.ackedBefore;
}

int Soak(const Options& o, const char* kind, int total, bool wine) {
  if (total <= 0) return 0;
  Totals t;
  int station = wine ? 100000 : 0;
  for (int done = 0; done < total; ++station) {
    const int count = std::min(o.memory, total - done);
    done += count;
    if (o.station >= 0 && station != o.station) continue;
    const Mode mode = static_cast<Mode>(station % 3);
    const auto records = StationRecords(o.seed, station, count, o.length);
    dtsim::HexLog log(nullptr);
    dtsim::Simulator sim(records, {}, std::nullopt, log);
    std::unique_ptr<NativeStation> native;
    std::unique_ptr<WineStation> onWine;
    if (wine) onWine = std::make_unique<WineStation>(mode, station);
    else native = std::make_unique<NativeStation>(mode);
    std::map<int, std::set<int>> storedIn;
    std::set<int> altered;
    std::vector<int> failedRuns;
    int run = 0;
    for (; run < o.maxRuns && Acknowledged(sim) < count; ++run) {
      const std::uint64_t relaySeed = Mix(o.seed ^ Mix((static_cast<std::uint64_t>(station) << 16) + static_cast<std::uint64_t>(run)));
      const RunOutcome out = wine ? onWine->Run(sim, o, relaySeed) : native->Run(sim, o, relaySeed);
      const long defectsBefore = t.Defects();
      ++t.runs;
      ++t.endings[out.ending];
      if (out.hang) ++t.hangs;
      std::string notes;
      JudgeRun(records, run, out, storedIn, altered, t, notes);
      if (out.ending != "completed") failedRuns.push_back(run);
      if (out.ending.find("Time out!!") != std::string::npos && out.ackedAfter == count) ++t.overLost;
      const bool defect = t.Defects() > defectsBefore;
      if (defect || out.hang || !notes.empty()) {
        char head[200];
        std::snprintf(head, sizeof head, "  station %d (%s) run %d, relay seed %llu: %s%s, acknowledged %d..%d, %.1f s\n",
                      station, kModeNames[mode], run, static_cast<unsigned long long>(relaySeed), out.ending.c_str(),
                      out.hang ? " HANG" : "", out.ackedBefore, out.ackedAfter, out.seconds);
        t.details += head + notes;
        if (defect) {
          for (const auto& f : out.relay.faults) t.details += "      relay " + f + "\n";
          t.details += "      replay the station alone: the same command with --station " + std::to_string(station) + "\n";
          // The whole line, both ways with its times, for a look at the run.
          const std::string kept = (std::filesystem::temp_directory_path() /
                                    ("tallyport-soak-" + std::to_string(o.seed) + "-" + std::to_string(station) + "-" +
                                     std::to_string(run) + ".relay.log")).string();
          if (std::FILE* f = std::fopen(kept.c_str(), "w")) {
            std::fwrite(out.relay.log.data(), 1, out.relay.log.size(), f);
            std::fclose(f);
            t.details += "      the relay's log: " + kept + "\n";
          }
        }
      }
    }
    if (Acknowledged(sim) < count) {
      ++t.stationsUnfinished;
      t.details += "  station " + std::to_string(station) + " unfinished after " + std::to_string(run) + " runs\n";
    }
    // Every mode keeps what its runs stored: Overwrite adds to the file after
    // a run that did not complete.
    const auto final = wine ? onWine->FinalOutput() : native->FinalOutput();
    const std::set<std::string> present(final.begin(), final.end());
    const int acked = Acknowledged(sim);
    for (int i = 0; i < acked; ++i) {
      if (present.count(std::string(records[i].begin(), records[i].end()))) continue;
      if (storedIn[i].empty()) continue;  // already counted as lost or dropped on a made ACK
      if (altered.count(i)) continue;     // counted as accepted altered
      ++t.lost;
      t.details += "  station " + std::to_string(station) + ": LOST record " + std::to_string(i + 1) + " from the final output\n";
    }
    t.records += count;
    ++t.stations;
    t.stored += static_cast<long>(std::count_if(storedIn.begin(), storedIn.end(), [](const auto& p) { return !p.second.empty(); }));
    std::printf("%s station %d (%s): %d records, %d runs, %zu failed, acknowledged %d\n", kind, station, kModeNames[mode],
                count, run, failedRuns.size(), acked);
    std::fflush(stdout);
  }
  std::printf("\n%s: %ld records in %ld stations, %ld runs\n", kind, t.records, t.stations, t.runs);
  std::printf("  acknowledged %ld, stored %ld (distinct records)\n", t.acknowledged, t.stored);
  std::printf("  DEFECTS: lost %ld, doubled within a run %ld, out of order %ld, runs split over files %ld, hangs %ld\n",
              t.lost, t.doubled, t.outOfOrder, t.splitRuns, t.hangs);
  std::printf("  protocol limits, in the fault explorer's classes:\n"
              "    (a) stored, but the terminal never received its ACK %ld (of which stored again in a later run %ld)\n"
              "    (b), (d) dropped by the terminal on an ACK the line made (a NAK turned, an ACK doubled) %ld\n"
              "    (c) accepted altered behind a good check-sum %ld (lines shorter than a record %ld, other lines %ld)\n"
              "    (e) runs ended on the time-out after the terminal's last record %ld\n",
              t.storedNotAcknowledged, t.storedTwiceAcrossRuns, t.ackMadeOnLine, t.alteredAccepted, t.cut, t.foreign,
              t.overLost);
  std::printf("  stations unfinished after %d runs: %ld\n", o.maxRuns, t.stationsUnfinished);
  std::printf("  runs by ending:\n");
  for (const auto& [ending, n] : t.endings) std::printf("    %6ld  %s\n", n, ending.c_str());
  if (!t.details.empty()) std::printf("%s", t.details.c_str());
  std::fflush(stdout);
  return t.Defects() > 0 ? 1 : 0;
}

const char kHelp[] = R"(Usage: tallyport_soak [--seed N] [--records N] [--wine N] [--memory N]
                      [--length L] [--runs N] [--bound S] [--station N]
                      [relay fault options]

Collects records through fault_relay, a seeded faulty line, from a data
terminal that forgets every record it saw acknowledged, and checks that every
acknowledged record is in the output, whole, once: first --records natively
(the real receiver and exchange with the POSIX serial device and the real
files), then --wine with Tallyport.exe under Wine, run from the command line
with errors logged. Records are split into stations of --memory records, each
collected run after run until the terminal is empty; the stations take turns
at Overwrite, Append and AutoFileName.

Defects (exit status 1): an acknowledged record not in the output, a record
twice within a run, records out of order, a run split over two files, a run
that does not end within the bound. Counted apart, as the line protocol
cannot prevent them: a record stored whose "ACK\r" never reached the terminal
(it comes again in the next run), a record the terminal dropped on an
"ACK\r" the line made, a line stored that is no record the terminal sent
(the collector stores only lines whose sequence and check-sum hold, so the
line was altered in a way the additive sum cannot see), a run that ended on
its time-out after the terminal's last record (its "OVER\r" lost); these are
the classes (a) to (e) of scripts/explore.

  --seed N        the soak's seed (default: a random one, printed)
  --records N     records natively (default 20000)
  --wine N        records under Wine (default 2000; 0: none)
  --memory N      records in a station's terminal (default 200)
  --length L      data bytes of a record (default 30)
  --runs N        runs of a station before it is given up (default 40)
  --bound S       a run's bound in seconds (default 300)
  --station N     only station N (as numbered in the report; under Wine they
                  are numbered from 100000), to replay it
  --flip R, --drop R, --dup R, --split R, --delay R:MS, --cut R
                  the relay's fault rates per byte (defaults: flip 0.0005,
                  drop 0.0005, dup 0.0005, split 0.01, delay 0.0005:1500,
                  cut 0.0001); see fault_relay --help
)";

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasNext = i + 1 < argc;
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (TakeSharedOption(argc, argv, i, o.seed, o.seedGiven, rates)) {
    } else if (a == "--records" && hasNext) {
      o.records = std::atoi(argv[++i]);
    } else if (a == "--wine" && hasNext) {
      o.wine = std::atoi(argv[++i]);
    } else if (a == "--memory" && hasNext) {
      o.memory = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--length" && hasNext) {
      o.length = std::clamp(std::atoi(argv[++i]), 12, 200);
    } else if (a == "--runs" && hasNext) {
      o.maxRuns = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--station" && hasNext) {
      o.station = std::max(0, std::atoi(argv[++i]));
    } else if (a == "--bound" && hasNext) {
      o.boundSeconds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "tallyport_soak: bad argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  OverrideRates(o.rates, rates);
  if (!o.seedGiven) o.seed = std::random_device{}() % 1000000000;
  std::printf("Tallyport fault-injection run: seed %llu, rates per byte:%s\n", static_cast<unsigned long long>(o.seed),
              RatesText(o.rates).c_str());
  std::fflush(stdout);
  const int native = Soak(o, "native", o.records, false);
  const int wine = Soak(o, "wine", o.wine, true);
  return native | wine;
}
