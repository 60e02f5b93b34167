// paiement_soak: payments through a seeded faulty line, each result file
// checked against what the card terminal saw. Run by scripts/soak-paiement;
// see --help.
//
//   paiement (TFMain natively, or paiement.exe under Wine)
//     <-> fault_relay (seeded faults) <-> card_terminal_sim --once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "event_loop.h"
#include "fmain.h"
#include "process.h"
#include "serial_line_posix.h"
#include "soak_check.h"
#include "wine_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::Process;

// Plays numbered payments through a terminal simulator and a fault relay, then judges what each
// one left behind. main reads the options and calls Soak twice, first for native payments, then
// for those under Wine. For each index Soak derives a Plan from the seed, lets RunNative or
// RunWine drive the program over a fresh Line, and gets an Outcome of logs, result file and
// journal. It parses these, has them judged, and prints counts with details of what went wrong.
// Line::Finish collects the logs, so it comes after the program has ended.
struct Options {
  std::uint64_t seed = 0;
  // Tells --seed 0 from no --seed at all; only without one does main draw a random seed.
  bool seedGiven = false;
  std::uint64_t first = 0;
  int payments = 500;
  int wine = 50;
  int boundSeconds = 30;      // natively
  int wineBoundSeconds = 60;  // Wine starts slowly
  // Options and values in the relay's own syntax, appended as they stand to its command line; main
  // lays the user's rates over them.
  std::vector<std::string> rates = {"--flip", "0.002", "--drop", "0.002", "--dup", "0.002", "--split", "0.01",
                                    "--delay", "0.002:3000", "--cut", "0.0005"};
};

// What the terminal answers to payment `index`, and the relay's seed for it:
// all from the run's seed, so one payment replays alone.
struct Plan {
  char status;
  std::string text;
  std::uint32_t delayMs;
  std::uint64_t relaySeed;
};
// Different bits of one hash choose each part, so the same seed and index give the same plan
// whatever ran before.
Plan PlanFor(std::uint64_t seed, std::uint64_t index) {
  // The index is mixed before the XOR: a bare seed ^ index would give seed 5, index 6 and seed 6,
  // index 5 the same value, 3, and so the same payment.
  const std::uint64_t h = Mix(seed ^ Mix(index));
  // Drawn by h % 6, so status 0 comes up in three cases of six, and 1, 2 and 7 in one each.
  static const char statuses[] = "000127";
  static const char* const texts[] = {"PAIEMENT ACCEPTE", "SOLDE INSUFFISANT", "CARTE REFUSEE", "AUTORISATION"};
  Plan p;
  p.status = statuses[h % 6];
  p.text = std::string(texts[(h >> 8) % 4]) + " " + std::to_string((h >> 16) % 1000000);
  // The remainder is taken before the addition, so the delay runs from 100 to 499 ms.
  p.delayMs = static_cast<std::uint32_t>(100 + (h >> 40) % 400);
  p.relaySeed = Mix(h);
  return p;
}

struct Outcome {
  // simLog carries a plain message instead of a log when the simulator or the relay did not start.
  std::string resultFile, simLog, relayLog, journal;
  std::string window;  // Wine, on a hang: the end of the window's log and its windows
  // Set once the time bound has passed, even if the program then closes when asked; Soak does not
  // judge such a payment.
  bool hang = false;
  int exitCode = -1;  // Wine only
  double seconds = 0;
};

// The index goes into the invoice number, so the request itself tells which payment it belongs to.
const std::vector<std::string> kArgs(std::uint64_t index) {
  return {"facture=SOAK" + std::to_string(index), "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};
}

// The terminal and the faulty line in front of it; false when either failed to start.
struct Line {
  std::unique_ptr<Process> sim, relay;
  std::string path;  // the program's side

  // The simulator starts first because the relay needs the path of its pseudo-terminal. Each
  // tool's path must begin with /dev/; anything else counts as a failed start.
  bool Start(const Options& o, const Plan& plan) {
    std::string simPath;
    sim = StartTool({CARD_TERMINAL_SIM, "--pty", "--once", "--delay", std::to_string(plan.delayMs), "--status",
                     std::string(1, plan.status), "--response", plan.text},
                    simPath);
    if (simPath.rfind("/dev/", 0) != 0) return false;
    std::vector<std::string> command = {FAULT_RELAY, simPath, "--seed", std::to_string(plan.relaySeed)};
    command.insert(command.end(), o.rates.begin(), o.rates.end());
    relay = StartTool(command, path);
    return path.rfind("/dev/", 0) == 0;
  }
  // Lets the terminal finish its linger, then collects both logs.
  void Finish(Outcome& out) {
    // The logs are read only after both processes have ended or been killed, so nothing is added
    // to them afterwards. The two waits add at most about 5 s to a payment.
    if (!sim->Wait(3s)) sim->Kill();
    if (!relay->Wait(2s)) relay->Kill();
    out.simLog = sim->Output();
    out.relayLog = relay->Output();
  }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The payment journal's files of a program folder, one after the other.
std::string JournalFiles(const std::string& folder) {
  // Matches by the start of the file name. directory_iterator promises no order, so with several
  // files the order of the text is not fixed.
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("paiement-journal-", 0) == 0)
      text += testsupport::ReadFile(entry.path().string());
  return text;
}

// The portable window in automatic mode on a real event loop, its port on the relay's pty.
Outcome RunNative(const Options& o, std::uint64_t index, const Plan& plan) {
  Outcome out;
  Line line;
  if (!line.Start(o, plan)) {
    out.simLog = "the simulator or the relay did not start";
    return out;
  }
  // A new folder for each payment, so a result or journal found in it can only come from this one.
  const std::string folder = testsupport::MakeTempDir("paiement-soak");
  const auto start = Clock::now();
  {
    // The inner block destroys the application and then the loop before the result file and
    // journal are read.
    auto loop = CreatePlatformEventLoop();
    TApplication app(*loop, folder + "/paiement.exe", kArgs(index));
    // Nobody is there to answer a message box, so the handler takes it and returns at once.
    app.SetMessageBoxHandler([](const std::string&, const std::string&) {});
    auto* form = new TFMain(&app, ',');
    const std::string path = line.path;
    // The port name and settings the form asks for are ignored: whatever it opens is the relay's
    // pseudo-terminal. The path is captured by copy, and a null line reports that the open failed.
    form->ComPort1->SetLineOpener(
        [path](const std::string&, const SerialSettings&, SerialLine::Sink sink) -> std::unique_ptr<SerialLine> {
          // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal;
          // O_CLOEXEC keeps later child processes, such as the next simulator, from inheriting it.
          const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
          if (fd < 0) return nullptr;
          return AdoptPosixSerialLine(fd, std::move(sink));
        });
    auto* watch = new TTimer(&app);
    // The timer fires on the same event loop as the form, so the handler reads the memo and clicks
    // without any locking.
    watch->SetInterval(50);
    bool quit = false;
    // The clock's zero value means that the status-2 line has not been seen yet.
    Clock::time_point ended{};
    watch->SetOnTimer(TNotifyEvent([&](TObject*) {
      const auto& lines = form->Memo1->Lines().All();
      const bool status2 = std::any_of(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("Transaction finie=2;", 0) == 0; });
      // The cashier presses "Quitter" once the status-2 window is up.
      if (status2 && !quit) {
        // The first tick that sees the line notes the time, and a later one clicks once more than
        // 300 ms have gone by. With ticks at exactly 50 ms, the one at 300 ms still waits and the
        // one at 350 ms clicks.
        if (ended == Clock::time_point{}) ended = Clock::now();
        else if (Clock::now() - ended > 300ms) {
          // Set before the click, so that later ticks do not press the button again.
          quit = true;
          form->B_QuitterClick(form);
        }
      }
      // Past the bound the window is first asked to close as a cashier would, and only once, since
      // hang is then set.
      if (Clock::now() - start > std::chrono::seconds(o.boundSeconds) && !out.hang) {
        out.hang = true;
        form->B_QuitterClick(form);
      }
      // If that click did not end the loop within 10 s more, the loop is stopped by force: after
      // 40 s with the default bound. Without this a stuck form would hold up the whole soak.
      if (Clock::now() - start > std::chrono::seconds(o.boundSeconds + 10)) app.Terminate();
    }));
    app.Run();
  }
  // Taken before Finish, so the simulator's linger does not count towards the payment's time.
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.resultFile = testsupport::ReadFile(folder + "/resultat.paie");
  // Has to come before remove_all, which deletes the journal with the folder.
  out.journal = JournalFiles(folder);
  std::filesystem::remove_all(folder);
  line.Finish(out);
  return out;
}

// paiement.exe under Wine, its COM1 a link to the relay's pty.
Outcome RunWine(const Options& o, std::uint64_t index, const Plan& plan) {
  Outcome out;
  Line line;
  if (!line.Start(o, plan)) {
    out.simLog = "the simulator or the relay did not start";
    return out;
  }
  const std::string title = "Programme de paiement";
  testsupport::Scenario scenario("soak-" + std::to_string(index));
  // Copied into the scenario's folder, where the ini file is written and the result and journal
  // are read.
  scenario.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
  const int com = scenario.AttachPort(line.path);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the program starts. Binary mode leaves the line ends exactly as written.
  std::ofstream(scenario.Path("paiement.ini"), std::ios::binary) << "[ComPort1]\r\nPort=COM" << com << "\r\n";
  const auto start = Clock::now();
  Process& program = scenario.Start("paiement.exe", kArgs(index));
  bool quit = false;
  // The wait is also the polling interval: the body runs about every 250 ms, and only while the
  // program is still there.
  while (!program.Wait(250ms)) {
    if (Clock::now() - start > std::chrono::seconds(o.wineBoundSeconds)) {
      out.hang = true;
      // The memo and the window list are read before the kill, because they vanish with the
      // process.
      const std::string memo = scenario.Driver({"text", title, std::to_string(FMainId::Memo1)}).out;
      // Keeps the last 400 bytes: a memo of 1000 is cut from 600 on, one of 400 or less is kept
      // whole.
      out.window = memo.substr(memo.size() > 400 ? memo.size() - 400 : 0) + " | windows: " + scenario.Driver({"list"}).out;
      program.Kill();
      break;
    }
    // Once the terminal is done, a status-2 window waits for "Quitter".
    if (!quit && !line.sim->Running() &&
        Contains(scenario.Driver({"text", title, std::to_string(FMainId::Memo1)}).out, "Transaction finie=2;")) {
      quit = true;
      scenario.Driver({"click", title, std::to_string(FMainId::B_Quitter)});
    }
  }
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.exitCode = program.exit_code();
  out.resultFile = testsupport::ReadFile(scenario.Path("resultat.paie"));
  out.journal = JournalFiles(scenario.folder());
  line.Finish(out);
  return out;
}

std::string Printable(const std::string& text) {
  std::string p;
  // Makes log excerpts fit on one line: "ok\r\n" becomes "ok..". The cast matters where char is
  // signed, as an accented letter's byte would be negative there and turn into a dot too.
  for (char c : text) p += static_cast<unsigned char>(c) < 0x20 ? '.' : c;
  return p;
}

// One kind of run (native or Wine): every payment, then its summary.
int Soak(const Options& o, const char* kind, int count, bool wine) {
  // A count of zero skips this kind without a summary and counts as success, which is how the
  // replay commands run a single kind.
  if (count <= 0) return 0;
  std::map<int, int> byCode;
  int wrong = 0, ackForged = 0, xorBlind = 0, faulted = 0, exitMismatch = 0;
  std::map<std::string, int> byIssue;
  int journalWrong = 0, ackLost = 0, ackMade = 0;
  std::vector<std::uint64_t> hangs;
  double slowest = 0;
  std::string details;
  for (int n = 0; n < count; ++n) {
    const std::uint64_t index = o.first + static_cast<std::uint64_t>(n);
    const Plan plan = PlanFor(o.seed, index);
    const Outcome out = wine ? RunWine(o, index, plan) : RunNative(o, index, plan);
    const TerminalSaw terminal = ReadSimulatorLog(out.simLog);
    const ResultFile result = ReadResult(out.resultFile);
    const RelayTraffic relay = ReadRelayLog(out.relayLog);
    // Counted for hangs too, so these numbers add up to the number of payments; a negative code
    // stands for a missing result file in the summary.
    ++byCode[result.code];
    if (!relay.faults.empty()) ++faulted;
    if (out.hang) hangs.push_back(index);
    // Native runs have no exit code of their own, and after a hang under Wine the code is that of
    // a killed process, so neither is compared. A mismatch is listed and counted but does not
    // change the exit status.
    if (wine && !out.hang && out.exitCode != result.code) {
      ++exitMismatch;
      details += "  exit code " + std::to_string(out.exitCode) + " for result code " + std::to_string(result.code) +
                 ": payment " + std::to_string(index) + "\n";
    }
    slowest = std::max(slowest, out.seconds);
    std::string why, issue, journalWhy;
    // A payment that had to be ended by force has no outcome to judge.
    const Verdict verdict = out.hang ? Verdict::right : Judge(terminal, result, relay, why);
    const JournalVerdict journal =
        out.hang ? JournalVerdict::right : JudgeJournal(result, relay, out.journal, issue, journalWhy);
    // Hangs are left out here, so the journal counts can add up to fewer than the payments.
    if (!out.hang) ++byIssue[issue.empty() ? "(none)" : issue];
    if (journal == JournalVerdict::wrong) ++journalWrong;
    if (journal == JournalVerdict::ackLostOnLine) ++ackLost;
    if (journal == JournalVerdict::ackMadeOnLine) ++ackMade;
    // Reported before the outcome's own verdict, because a payment with a right result leaves the
    // loop just below and would otherwise hide a bad journal.
    if (journal != JournalVerdict::right) {
      const char* label = journal == JournalVerdict::wrong           ? "JOURNAL WRONG"
                          : journal == JournalVerdict::ackLostOnLine ? "protocol limit (request ACK lost on the line)"
                                                                     : "protocol limit (request ACK made on the line)";
      details += std::string("  ") + label + ": payment " + std::to_string(index) + " (" + kind + ")" +
                 (journalWhy.empty() ? "" : ": " + journalWhy) + "\n    journal: " + Printable(out.journal) + "\n";
    }
    if (verdict == Verdict::right && !out.hang) continue;
    if (verdict == Verdict::wrong) ++wrong;
    if (verdict == Verdict::ackForgedOnLine) ++ackForged;
    if (verdict == Verdict::responseXorBlind) ++xorBlind;
    // The hang is tested first, since its verdict was set to right above. The last branch takes
    // whatever verdict is left, so a new value of Verdict needs a case of its own here.
    const char* label = out.hang                                  ? "HANG"
                        : verdict == Verdict::wrong               ? "WRONG"
                        : verdict == Verdict::ackForgedOnLine     ? "protocol limit (ACK made on the line)"
                                                                  : "protocol limit (altered behind a good LRC)";
    char head[160];
    std::snprintf(head, sizeof head, "  %s: payment %llu (%s, %.1f s)", label, static_cast<unsigned long long>(index),
                  kind, out.seconds);
    details += std::string(head) + (why.empty() ? "" : ": " + why) + "\n";
    // Shows the file up to 60 bytes from the line break before etat=. With "erreur=0" in front,
    // the break is at 8 and 68 bytes are shown. If it is not found, npos + 60 wraps round to 59,
    // which still gives the start of the file.
    details += "    result: " + Printable(out.resultFile.substr(0, out.resultFile.find("\r\netat=") + 60)) +
               (wine ? ", exit code " + std::to_string(out.exitCode) : "") + "\n";
    details += std::string("    terminal: ") + (terminal.responseSent ? std::string("sent status ") + terminal.status +
                                                                            " text \"" + terminal.text + "\""
                                                                      : "sent no response") +
               (terminal.acknowledged ? ", received our ACK" : ", no ACK of ours") + "\n";
    for (const auto& f : relay.faults) details += "    relay " + f + "\n";
    if (!out.window.empty()) details += "    window: " + Printable(out.window) + "\n";
    // The seed and index are enough to rebuild the plan, and the other kind's count is set to 0 so
    // that only this payment runs.
    details += "    replay: scripts/soak-paiement --seed " + std::to_string(o.seed) + " --first " +
               std::to_string(index) + (wine ? " --payments 0 --wine 1" : " --payments 1 --wine 0") + "\n";
  }
  std::printf("\n%s: %d payments (indices %llu to %llu), %d met at least one fault on the line\n", kind, count,
              static_cast<unsigned long long>(o.first), static_cast<unsigned long long>(o.first + count - 1), faulted);
  std::printf("  outcomes by result code:");
  for (const auto& [code, n] : byCode) {
    if (code < 0) std::printf(" no file: %d", n);
    else std::printf(" %d: %d", code, n);
  }
  std::printf("\n  wrong outcomes: %d\n", wrong);
  std::printf("  protocol limits: ACK made on the line: %d; response altered behind a good LRC: %d\n", ackForged,
              xorBlind);
  std::printf("  journal outcomes:");
  for (const auto& [issue, n] : byIssue) std::printf(" %s: %d;", issue.c_str(), n);
  std::printf("\n  journal mismatches: %d\n", journalWrong);
  std::printf("  protocol limits of the journal: request ACK lost on the line (\"non envoye\"): %d; "
              "made on the line (\"issue inconnue\"): %d\n",
              ackLost, ackMade);
  std::printf("  hangs (not ended within %d s): %zu\n", wine ? o.wineBoundSeconds : o.boundSeconds, hangs.size());
  if (wine) std::printf("  exit code other than the result code: %d\n", exitMismatch);
  std::printf("  slowest payment: %.1f s\n", slowest);
  if (!details.empty()) std::printf("%s", details.c_str());
  std::fflush(stdout);
  // Only wrong outcomes, journal mismatches and hangs make the run fail; the protocol limits are
  // printed for information.
  return wrong + journalWrong + static_cast<int>(hangs.size()) > 0 ? 1 : 0;
}

// The defaults quoted in this text are not taken from Options, so a change there has to be made
// here as well.
const char kHelp[] = R"(Usage: paiement_soak [--seed N] [--payments N] [--wine N] [--first I] [--bound S]
                     [relay fault options]

Runs payments through fault_relay, a seeded faulty line, against
card_terminal_sim, and checks each result file against what the terminal
saw: first --payments natively (paiement's window headless in automatic mode,
with its real result writer), then --wine with paiement.exe under Wine.

Each payment's journal must hold its request and one outcome with the
result file's code: "accepte" or "refuse" by the status of a response the
till accepted, "issue inconnue" only when the terminal had acknowledged the
request, "non envoye" only when it had not (an acknowledgement the line lost
or made is counted apart, as a protocol limit).

A WRONG outcome is a result that does not give code 0 with the terminal's
status and text although the terminal received our ACK of its response, or
one that gives code 0 with a status or text the terminal did not send. Two
cases the line protocol cannot prevent are counted apart: the terminal taking
for our ACK a byte the line made (a flip or a doubled byte), and a response
frame the line altered without changing its XOR check (the same bit flipped
twice, or a byte dropped and an equal one doubled). A payment that does not
end within the bound is a HANG. Each is printed with the relay's faults and a
command that replays it alone.

  --seed N        the run's seed (default: a random one, printed)
  --payments N    native payments (default 500)
  --wine N        payments under Wine (default 50; 0: none)
  --first I       index of the first payment (default 0)
  --bound S       native hang bound in seconds (default 30; Wine: 60)
  --flip R, --drop R, --dup R, --split R, --delay R:MS, --cut R
                  the relay's fault rates per byte (defaults: flip 0.002,
                  drop 0.002, dup 0.002, split 0.01, delay 0.002:3000,
                  cut 0.0005); see fault_relay --help

Exit status 0 when there was no wrong outcome, no journal mismatch and no hang.
)";

}  // namespace

int main(int argc, char** argv) {
  Options o;
  // The user's rates are gathered apart from the defaults and merged after the loop, once every
  // argument has been read.
  std::vector<std::string> rates;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // An option given last without its value matches no branch below and ends as a bad argument.
    const bool hasNext = i + 1 < argc;
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (TakeSharedOption(argc, argv, i, o.seed, o.seedGiven, rates)) {
    } else if (a == "--payments" && hasNext) {
      // atoi gives 0 for text that is not a number, and Soak then runs no payments of this kind.
      o.payments = std::atoi(argv[++i]);
    } else if (a == "--wine" && hasNext) {
      o.wine = std::atoi(argv[++i]);
    } else if (a == "--first" && hasNext) {
      o.first = std::strtoull(argv[++i], nullptr, 10);
    } else if (a == "--bound" && hasNext) {
      // Changes the native bound only; the one for Wine stays at its default.
      o.boundSeconds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "paiement_soak: bad argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  OverrideRates(o.rates, rates);
  // Kept below one billion, so a drawn seed has at most nine digits to type back for a replay.
  if (!o.seedGiven) o.seed = std::random_device{}() % 1000000000;

  std::printf("paiement fault-injection run: seed %llu, rates per byte:%s\n", static_cast<unsigned long long>(o.seed),
              RatesText(o.rates).c_str());
  // Flushed before the long run, so the seed is on record even if the run is interrupted.
  std::fflush(stdout);
  // Both results are stored before they are combined, so the Wine payments run even when the
  // native ones failed.
  const int native = Soak(o, "native", o.payments, false);
  const int wine = Soak(o, "wine", o.wine, true);
  // Each value is 0 or 1, so the bitwise or gives 1 as soon as either kind failed.
  return native | wine;
}
