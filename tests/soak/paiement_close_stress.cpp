// paiement_close_stress: paiement.exe's window closed in each state of the
// driver, in each way a cashier closes it, under Wine with both cores kept
// busy; the time from the close to the process's end, and the result file it
// left. Run by scripts/stress-paiement-close; see --help.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "process.h"
#include "wine_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testsupport::Process;

const std::string kTitle = "Programme de paiement";

struct State {
  const char* name;
  std::vector<std::string> simulator;  // its options
  const char* trigger;                 // in the simulator's log: the state is reached
  std::chrono::milliseconds settle;    // then this long before the close
  const char* etat;                    // the state line the result file must hold (its start)
};

const State kStates[] = {
    {"idle", {}, nullptr, 500ms, "etat=7;;"},                                        // interactive mode, no payment
    {"enq", {"--silent"}, " rx 05", 300ms, "etat=7;;"},                              // our ENQ unanswered
    {"request", {"--byte-delay", "1500"}, " rx 02", 200ms, "etat=7;;"},              // our frame sent, its ACK 1.5 s away
    {"wait", {"--delay", "60000"}, " request: till", 500ms, "etat=7;;"},             // the cardholder's wait
    {"response", {"--byte-delay", "100"}, " response: status", 1500ms, "etat=7;;"},  // 83 bytes at 100 ms each
    {"after", {"--status", "2"}, " response acknowledged by the till", 500ms, "etat=2;"},  // the status-2 window
};

// The ways the window is closed. All but wm-close go through the X server,
// as the cashier's keyboard and mouse do. Xvfb runs no window manager, so a
// window has no caption on the screen: for the close box, the programs run
// on a Wine virtual desktop, where Wine draws the caption and handles its
// close box itself, as Windows does. Alt+F4 is typed on the program's own X
// window, outside that desktop: typed on the desktop (XTEST), it was lost
// under load even by a window holding nothing but an edit field (--control).
const char* const kPaths[] = {"alt-f4", "close-box", "quitter", "wm-close"};
const char kDesktop[] = "Caisse";

// paiement.exe, the key catcher and the window driver that finds their
// windows start on a virtual desktop of their own, or on the X screen.
void UseVirtualDesktop(const testsupport::WineSession& session, bool on) {
  auto reg = [&](std::vector<std::string> args) {
    const auto r = testsupport::Run(session.WineCommand(args), session.WineEnv(), 60s);
    if (r.exit_code != 0 && args[1] == "add") throw std::runtime_error("reg add " + args[2] + ": " + r.out + r.err);
  };
  for (const char* exe : {"paiement.exe", "window_driver.exe", "key_catcher.exe"}) {
    const std::string key = std::string("HKCU\\Software\\Wine\\AppDefaults\\") + exe + "\\Explorer";
    if (on)
      reg({"reg", "add", key, "/v", "Desktop", "/d", kDesktop, "/f"});
    else
      reg({"reg", "delete", key, "/f"});
  }
  reg({"reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", kDesktop, "/d", "1024x768", "/f"});
}

const std::vector<std::string> kArgs = {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};

bool WaitFor(const Process& p, const std::string& part, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (p.Output().find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The end of what a Wine process wrote to stderr (with --winedebug, or a
// crash's backtrace), indented under its run.
std::string Tail(const std::string& errors) {
  if (errors.empty()) return {};
  std::string tail = errors.size() > 6000 ? errors.substr(errors.size() - 6000) : errors;
  std::string out;
  std::istringstream lines(tail);
  for (std::string line; std::getline(lines, line);) out += "    | " + line + "\n";
  return out;
}

bool Listed(const std::string& list, const std::string& name) {
  return list.empty() || list.find("," + name + ",") != std::string::npos;
}

// Closes the window titled `title` (paiement's, unless a control run's) the
// way `path` says; empty when done, else what failed.
std::string CloseWindow(testsupport::Scenario& scenario, const Process& program, const std::string& path,
                        const std::string& title = kTitle) {
  if (path == "wm-close") {
    const auto r = scenario.Driver({"close", title});
    return r.exit_code == 0 ? std::string() : "window driver: " + r.out + r.err;
  }
  const testsupport::Env display{{"DISPLAY", testsupport::WineSession::Current().display()}};
  auto xdotool = [&](const std::vector<std::string>& args) {
    std::vector<std::string> line{"xdotool"};
    line.insert(line.end(), args.begin(), args.end());
    const auto r = testsupport::Run(line, display, 10s);
    return r.exit_code == 0 ? std::string() : "xdotool " + args[0] + ": " + r.out + r.err;
  };
  if (path == "alt-f4") {
    // A cashier presses it once the window is active, its caption lit: keys
    // pressed before would go to whatever window had the keyboard then.
    const auto deadline = Clock::now() + 20s;
    while (scenario.Driver({"foreground"}).out.rfind(title + " (", 0) != 0) {
      if (Clock::now() > deadline) return "the window never became active";
      std::this_thread::sleep_for(50ms);
    }
    const auto found = testsupport::Run(
        {"xdotool", "search", "--all", "--pid", std::to_string(program.pid()), "--name", "^" + title + "$"}, display, 10s);
    const std::string window = found.out.substr(0, found.out.find('\n'));
    if (window.empty()) return "no X window: " + found.err;
    return xdotool({"key", "--window", window, "alt+F4"});
  }
  // A click where the window says its close box or its button is.
  const auto point = scenario.Driver({"point", title, path == "close-box" ? "close-box" : std::to_string(FMainId::B_Quitter)});
  std::istringstream xy(point.out);
  std::string x, y;
  if (point.exit_code != 0 || !(xy >> x >> y)) return "window driver point: " + point.out + point.err;
  return xdotool({"mousemove", x, y, "click", "1"});
}

// The same closes of a window with nothing but an edit field (the key
// catcher), to tell what Wine's input does from what paiement does.
int ControlRuns(const testsupport::WineSession& session, int runs, const std::vector<std::string>& paths) {
  int missed = 0;
  for (const std::string& path : paths) {
    UseVirtualDesktop(session, path == "close-box");
    int ended = 0;
    for (int k = 0; k < runs; ++k) {
      testsupport::Scenario scenario("control-" + path + "-" + std::to_string(k));
      scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/key_catcher/key_catcher.exe");
      Process& catcher = scenario.Start("key_catcher.exe", {"typed.txt"});
      if (!scenario.WaitWindow("Key catcher", 30000)) continue;
      std::this_thread::sleep_for(500ms);
      if (CloseWindow(scenario, catcher, path, "Key catcher").empty() && catcher.Wait(30s)) ++ended;
      else catcher.Kill();
    }
    std::printf("  %-9s %-10s %5d %6d\n", "control", path.c_str(), runs, ended);
    std::fflush(stdout);
    missed += runs - ended;
  }
  return missed == 0 ? 0 : 1;
}

const char kHelp[] = R"(Usage: paiement_close_stress [--runs N] [--states LIST] [--close LIST] [--no-load]
                             [--winedebug CHANNELS] [--trace] [--control]

Closes paiement.exe's window in each state of its driver and in each way
(--close), --runs times each (default 20), under Wine against
card_terminal_sim, while two spinning processes keep both cores busy, and
measures the time from the close to the process's end. A process still there
30 s after the close is killed and reported. Each process must leave
"resultat.paie" with the state line its state gives and exit with the code
written in it; one that a time-out of its own ended first (its result says
so, and its exit code too) counts as not reached. Alt+F4 is pressed once
the window is active.

States (--states takes a comma-separated list of them; default all):
  idle      interactive mode, no payment
  enq       our ENQ sent, the terminal silent
  request   our request frame sent, its ACK not yet back
  wait      the cardholder's wait
  response  in the middle of the response frame
  after     the response accepted with status 2: the window waits for "Quitter"

Ways to close (--close takes a comma-separated list; default all):
  alt-f4     Alt+F4 pressed on the window (xdotool key, through the X server)
  close-box  a mouse click on the close box of the window's caption
  quitter    a mouse click on the button "Quitter"
  wm-close   WM_CLOSE posted to the window by the window driver

Prints per state and way the runs, those that ended, the median and the
slowest, those killed and those without a good result file, then every run
that took 3 s or more or went wrong. Exit status 0 when every process ended
within 3 s of its close and left its result. --winedebug sets WINEDEBUG for
paiement.exe (default -all); what it writes to stderr is shown under a run
that went wrong. --trace turns paiement's line trace on and shows it, its log
and the simulator's under a run that went wrong. A run whose state had passed
before the close (a time-out first) or whose close could not be done counts
as not reached.

--control closes, in the same ways, a window that holds nothing but an edit
field (the key catcher of the tests) instead of paiement's, and prints per
way the runs and those that ended: what Wine's input does on its own.
)";

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  bool load = true, trace = false, control = false;
  std::string states, paths, winedebug;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--states" && i + 1 < argc) {
      states = "," + std::string(argv[++i]) + ",";
    } else if (a == "--close" && i + 1 < argc) {
      paths = "," + std::string(argv[++i]) + ",";
    } else if (a == "--winedebug" && i + 1 < argc) {
      winedebug = argv[++i];
    } else if (a == "--trace") {
      trace = true;
    } else if (a == "--control") {
      control = true;
    } else if (a == "--no-load") {
      load = false;
    } else {
      std::fprintf(stderr, "paiement_close_stress: bad argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  testsupport::WineSession& session = testsupport::WineSession::Current();  // before the cores are taken
  std::vector<std::unique_ptr<Process>> spinners;
  if (load)
    for (int i = 0; i < 2; ++i) spinners.push_back(Process::Start({"sh", "-c", "while :; do :; done"}));
  std::printf("paiement close stress: %d runs per state and way, %s\n", runs,
              load ? "two spinning processes keeping both cores busy" : "no extra load");
  std::printf("  %-9s %-10s %5s %6s %8s %8s %7s %11s %11s\n", "state", "close", "runs", "ended", "median", "slowest",
              "killed", "bad result", "not reached");
  std::fflush(stdout);
  if (control) {
    std::vector<std::string> chosen;
    for (const char* path : kPaths)
      if (Listed(paths, path) && std::string(path) != "quitter") chosen.push_back(path);
    const int status = ControlRuns(session, runs, chosen);
    spinners.clear();
    return status;
  }

  int failures = 0;
  std::string details;
  for (const State& state : kStates) {
    if (!Listed(states, state.name)) continue;
    for (const char* path : kPaths) {
      if (!Listed(paths, path)) continue;
      UseVirtualDesktop(session, std::string(path) == "close-box");
      std::vector<double> times;
      int killed = 0, missed = 0, bad = 0;
      for (int k = 0; k < runs; ++k) {
        const std::string run = std::string(state.name) + " " + path + " run " + std::to_string(k);
        testsupport::Scenario scenario(std::string("close-") + state.name + "-" + path + "-" + std::to_string(k));
        scenario.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
        if (!winedebug.empty()) scenario.SetEnv("WINEDEBUG", winedebug);
        std::vector<std::string> command{CARD_TERMINAL_SIM, "--pty", "--once"};
        command.insert(command.end(), state.simulator.begin(), state.simulator.end());
        auto sim = Process::Start(command);
        std::string pty;
        for (int i = 0; i < 500 && pty.empty(); ++i) {
          const std::string out = sim->Output();
          if (out.find('\n') != std::string::npos) pty = out.substr(0, out.find('\n'));
          else std::this_thread::sleep_for(10ms);
        }
        const int com = scenario.AttachPort(pty);
        std::ofstream(scenario.Path("paiement.ini"), std::ios::binary)
            << "[ComPort1]\r\nPort=COM" << com << "\r\n" << (trace ? "[Trace]\r\nEnabled=1\r\n" : "");
        Process& program = scenario.Start("paiement.exe", state.trigger ? kArgs : std::vector<std::string>{});
        const bool reached = (!state.trigger || WaitFor(*sim, state.trigger, 90s)) && scenario.WaitWindow(kTitle, 30000);
        if (reached) std::this_thread::sleep_for(state.settle);
        // A state that passed before the close (a time-out that came first
        // on a busy machine) is not this run's to judge.
        if (!reached || !program.Running()) {
          ++missed;
          const bool running = program.Running();
          details += "  " + run + ": the state was not reached or had passed (" +
                     (running ? std::string("running") : "ended, exit " + std::to_string(program.exit_code())) +
                     ")\n";
          continue;
        }
        const std::string failed = CloseWindow(scenario, program, path);
        const auto closed = Clock::now();
        if (!failed.empty()) {
          ++missed;  // the tool's failure, not the program's
          details += "  " + run + ": the close could not be done: " + failed + "\n";
          program.Kill();
          continue;
        }
        const bool ended = program.Wait(30s);
        const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
        if (!ended) {
          ++killed;
          // Whether the window missed the close or cannot close any more.
          const std::string active = scenario.Driver({"foreground"}).out;
          const std::string windows = scenario.Driver({"list"}).out;
          scenario.Driver({"close", kTitle});
          const bool answered = program.Wait(10s);
          details += "  " + run + ": still running 30 s after the close, " +
                     (answered ? "then ended on WM_CLOSE" : "killed (not even WM_CLOSE ended it)") +
                     "; keyboard on \"" + active + "\"; windows: " + windows +
                     (program.Errors().empty() ? "" : "    stderr:\n" + Tail(program.Errors())) + "\n";
          program.Kill();
          continue;
        }
        // The result the till reads, and the exit code that says the same.
        const std::string result = testsupport::ReadFile(scenario.Path("resultat.paie"));
        const std::string expected = "erreur=0\r\n" + std::string(state.etat);
        const bool consistent = result.rfind("erreur=" + std::to_string(program.exit_code()) + "\r\n", 0) == 0;
        const bool byTheClose = consistent && result.rfind(expected, 0) == 0;
        if (!consistent) {
          ++bad;
          details += "  " + run + ": exit " + std::to_string(program.exit_code()) + ", resultat.paie " +
                     (result.empty() ? std::string("missing") : "\"" + result.substr(0, result.find('\r')) + "...\"") +
                     "\n";
        } else if (!byTheClose) {
          // A time-out of the driver ended the payment before the close
          // reached the window: the state had passed, as if not reached.
          ++missed;
          details += "  " + run + ": ended by itself first, exit " + std::to_string(program.exit_code()) + "\n";
          continue;
        }
        times.push_back(seconds);
        if (seconds >= 3.0) {
          ++failures;
          char line[160];
          std::snprintf(line, sizeof line, "  %s: ended %.2f s after the close\n", run.c_str(), seconds);
          details += line;
        }
        const bool wrong = seconds >= 3.0 || !consistent;
        if (wrong && !program.Errors().empty()) details += "    stderr:\n" + Tail(program.Errors());
        if (wrong && trace) {
          details += "    paiement.log:\n" + Tail(testsupport::ReadFile(scenario.Path("paiement.log"))) +
                     "    paiement-trace.txt:\n" + Tail(testsupport::ReadFile(scenario.Path("paiement-trace.txt"))) +
                     "    simulator:\n" + Tail(sim->Output());
        }
      }
      failures += killed + missed + bad;
      std::sort(times.begin(), times.end());
      const double median = times.empty() ? 0 : times[times.size() / 2];
      const double slowest = times.empty() ? 0 : times.back();
      std::printf("  %-9s %-10s %5d %6zu %7.2fs %7.2fs %7d %11d %11d\n", state.name, path, runs, times.size(), median,
                  slowest, killed, bad, missed);
      std::fflush(stdout);
    }
  }
  spinners.clear();  // kills the spinners
  if (!details.empty()) std::printf("%s", details.c_str());
  std::printf("%s\n", failures == 0 ? "every process ended within 3 s of its close and left its result"
                                    : "some runs went wrong (above)");
  return failures == 0 ? 0 : 1;
}
