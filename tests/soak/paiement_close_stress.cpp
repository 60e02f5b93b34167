// paiement_close_stress: paiement.exe's window closed (WM_CLOSE) in each
// state of the driver, under Wine with both cores kept busy, and the time
// from the close to the process's end. Run by scripts/stress-paiement-close;
// see --help.

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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
};

const State kStates[] = {
    {"idle", {}, nullptr, 500ms},                                            // interactive mode, no payment
    {"enq", {"--silent"}, " rx 05", 300ms},                                  // our ENQ unanswered
    {"request", {"--byte-delay", "1500"}, " rx 02", 200ms},                  // our frame sent, its ACK 1.5 s away
    {"wait", {"--delay", "60000"}, " request: till", 500ms},                 // the cardholder's wait
    {"response", {"--byte-delay", "100"}, " response: status", 1500ms},     // 83 bytes at 100 ms each
    {"after", {"--status", "2"}, " response acknowledged by the till", 500ms},  // the status-2 window
};

const std::vector<std::string> kArgs = {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};

bool WaitFor(const Process& p, const std::string& part, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (p.Output().find(part) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

const char kHelp[] = R"(Usage: paiement_close_stress [--runs N] [--states LIST] [--no-load]

Closes paiement.exe's window with WM_CLOSE in each state of its driver, --runs
times each (default 20), under Wine against card_terminal_sim, while two
spinning processes keep both cores busy, and measures the time from the
close to the process's end. A process still there 30 s after the close is
killed and reported.

States (--states takes a comma-separated list of them; default all):
  idle      interactive mode, no payment
  enq       our ENQ sent, the terminal silent
  request   our request frame sent, its ACK not yet back
  wait      the cardholder's wait
  response  in the middle of the response frame
  after     the response accepted with status 2: the window waits for "Quitter"

Prints per state the median and the slowest, and every run that took 3 s or
more. Exit status 0 when every process ended within 3 s of its close.
)";

}  // namespace

int main(int argc, char** argv) {
  int runs = 20;
  bool load = true;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::atoi(argv[++i]);
    } else if (a == "--states" && i + 1 < argc) {
      only = "," + std::string(argv[++i]) + ",";
    } else if (a == "--no-load") {
      load = false;
    } else {
      std::fprintf(stderr, "paiement_close_stress: bad argument %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  testsupport::WineSession::Current();  // the session first, before the cores are taken
  std::vector<std::unique_ptr<Process>> spinners;
  if (load)
    for (int i = 0; i < 2; ++i) spinners.push_back(Process::Start({"sh", "-c", "while :; do :; done"}));
  std::printf("paiement close stress: %d runs per state, %s\n", runs,
              load ? "two spinning processes keeping both cores busy" : "no extra load");
  std::fflush(stdout);

  int late = 0;
  std::string details;
  for (const State& state : kStates) {
    if (!only.empty() && only.find("," + std::string(state.name) + ",") == std::string::npos) continue;
    std::vector<double> times;
    int killed = 0, missed = 0;
    for (int k = 0; k < runs; ++k) {
      testsupport::Scenario scenario(std::string("close-") + state.name + "-" + std::to_string(k));
      scenario.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
      std::vector<std::string> command{CARD_TERMINAL_SIM, "--pty", "--once"};
      command.insert(command.end(), state.simulator.begin(), state.simulator.end());
      auto sim = Process::Start(command);
      std::string path;
      for (int i = 0; i < 500 && path.empty(); ++i) {
        const std::string out = sim->Output();
        if (out.find('\n') != std::string::npos) path = out.substr(0, out.find('\n'));
        else std::this_thread::sleep_for(10ms);
      }
      const int com = scenario.AttachPort(path);
      std::ofstream(scenario.Path("paiement.ini"), std::ios::binary) << "[ComPort1]\r\nPort=COM" << com << "\r\n";
      Process& program = scenario.Start("paiement.exe", state.trigger ? kArgs : std::vector<std::string>{});
      const bool reached = state.trigger ? WaitFor(*sim, state.trigger, 30s) : scenario.WaitWindow(kTitle, 30000);
      if (!reached || !program.Running()) {
        ++missed;
        details += std::string("  ") + state.name + " run " + std::to_string(k) + ": the state was not reached\n";
        continue;
      }
      std::this_thread::sleep_for(state.settle);
      const auto close = scenario.Driver({"close", kTitle});
      const auto closed = Clock::now();
      if (close.exit_code != 0) details += std::string("  ") + state.name + " run " + std::to_string(k) + ": the close failed: " + close.out + close.err + "\n";
      const bool ended = program.Wait(30s);
      const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
      if (!ended) {
        ++killed;
        program.Kill();
        details += std::string("  ") + state.name + " run " + std::to_string(k) +
                   ": still running 30 s after the close, killed; windows: " + scenario.Driver({"list"}).out + "\n";
        continue;
      }
      times.push_back(seconds);
      if (seconds >= 3.0) {
        ++late;
        char line[160];
        std::snprintf(line, sizeof line, "  %s run %d: ended %.2f s after the close\n", state.name, k, seconds);
        details += line;
      }
    }
    late += killed;
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const double slowest = times.empty() ? 0 : times.back();
    std::printf("  %-9s ended %2zu/%d, median %.2f s, slowest %.2f s, killed after 30 s: %d, state not reached: %d\n",
                state.name, times.size(), runs, median, slowest, killed, missed);
    std::fflush(stdout);
  }
  spinners.clear();  // kills the spinners
  if (!details.empty()) std::printf("%s", details.c_str());
  std::printf("%s\n", late == 0 ? "every process ended within 3 s of its close" : "some processes did not end within 3 s");
  return late == 0 ? 0 : 1;
}
