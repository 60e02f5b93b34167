// CPU that our programs spend while they wait, under Wine: Tallyport waiting
// for its absent port and waiting for a modem's call, paiement waiting for
// the cardholder; and beside them Wine's own share, measured the same way
// on idle_window, a small window of ours that only waits in its message
// loop. For each, the utime and stime (from /proc) of the program's process
// and of the prefix's wineserver over a window of SECONDS (default 60), in
// milliseconds and as a share of one core, and what ours cost above Wine's
// own.
//
// Needs the win64 build (Tallyport.exe, paiement.exe, idle_window.exe,
// window_driver.exe); makes its own Wine session, so that nothing else runs
// beside the program measured.
//
//   scripts/bench-idle [SECONDS]
//
// Not a test: the figures depend on the machine.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_pair.h"
#include "serve.h"
#include "wait_until.h"
#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

const std::string kTallyportTitle = "Tallyport  Ver 1.12";

std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int> Pids() {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (!proc) return pids;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<int>(pid));
  }
  closedir(proc);
  return pids;
}

// The process that runs `exe` from `folder`: Wine shows the path it was
// started with, folder/exe, or its Windows form Z:\folder\exe, as the
// first argument.
int WindowsProcess(const std::string& folder, const std::string& exe) {
  const std::string unixPath = folder + "/" + exe;
  std::string windowsPath = "Z:" + unixPath;
  for (char& c : windowsPath) c = c == '/' ? '\\' : c;
  for (int pid : Pids()) {
    const std::string cmdline = ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string first = cmdline.substr(0, cmdline.find('\0'));
    if (first == unixPath || first == windowsPath) return pid;
  }
  return -1;
}

// The wineserver of the prefix.
int WineServer(const std::string& prefix) {
  for (int pid : Pids()) {
    const std::string base = "/proc/" + std::to_string(pid);
    if (ReadProcFile(base + "/comm").rfind("wineserver", 0) != 0) continue;  // wineserver64 on x86_64
    const std::string environ = ReadProcFile(base + "/environ");
    if (environ.find("WINEPREFIX=" + prefix + '\0') != std::string::npos) return pid;
  }
  return -1;
}

// utime + stime of the process, all its threads, in milliseconds.
double CpuMs(int pid) {
  const std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t afterName = stat.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(stat.substr(afterName + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields from the state (3rd) on: utime is the 14th, stime the 15th.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return 1000.0 * static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Spent {
  double programMs = -1, serverMs = -1;
  double Total() const { return programMs + serverMs; }
};

Spent Measure(int program, int server, std::chrono::seconds window) {
  const double program0 = CpuMs(program), server0 = CpuMs(server);
  std::this_thread::sleep_for(window);
  const double program1 = CpuMs(program), server1 = CpuMs(server);
  if (program0 < 0 || program1 < 0 || server0 < 0 || server1 < 0) return {};
  return {program1 - program0, server1 - server0};
}

struct Case {
  std::string name;
  std::string exe;
  // Installs and starts the program in `scenario`; true once it waits.
  std::function<bool(testsupport::Scenario& scenario)> start;
};

}  // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds window(argc > 1 ? std::stoi(argv[1]) : 60);
  testsupport::WineSession& session = testsupport::WineSession::Current();
  const int server = WineServer(session.prefix());
  if (server < 0) {
    std::fprintf(stderr, "idle_cpu_bench: no wineserver for %s\n", session.prefix().c_str());
    return 1;
  }

  // The lines of the cases that need one, kept until the end.
  std::vector<std::unique_ptr<testsupport::PtyPair>> lines;
  std::vector<std::unique_ptr<dtsim::SimulatorThread>> terminals;
  std::vector<std::unique_ptr<testsupport::Process>> cardTerminals;

  const Case wineOwn = {"Wine's own (idle_window)", "idle_window.exe", [](testsupport::Scenario& s) {
                          s.Install(testsupport::Win64BuildDir() + "/tests/bench/idle_window/idle_window.exe");
                          s.Start("idle_window.exe");
                          return s.WaitWindow("Idle window");
                        }};
  // Wine's own share first and last: the prefix's other processes (the
  // desktop, the services) make the wineserver's figure vary.
  const std::vector<Case> cases = {
      wineOwn,
      {"Tallyport, port absent", "Tallyport.exe",
       [](testsupport::Scenario& s) {
         s.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
         const int com = s.AttachPort("/dev/null");
         s.UnplugPort(com);
         s.Start("Tallyport.exe", {"out.txt,1," + std::to_string(com) + ",1,1,1,1,1,0,0,0,1,2"});
         return testsupport::WaitUntil(
             [&] { return s.ControlText(kTallyportTitle, "201") == "COM port is not available!"; }, 30s);
       }},
      {"Tallyport, waiting for a modem call", "Tallyport.exe",
       [&](testsupport::Scenario& s) {
         s.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
         lines.push_back(std::make_unique<testsupport::PtyPair>());
         // A modem set to answer whose terminal never calls.
         terminals.push_back(std::make_unique<dtsim::SimulatorThread>(
             lines.back()->master_fd(), dtsim::GeneratedRecords(1, 30), dtsim::Faults{}, std::nullopt, nullptr,
             dtsim::ModemOptions{.ringAfterMs = 24 * 3600 * 1000}));
         const int com = s.AttachPort(lines.back()->slave_path());
         s.Start("Tallyport.exe", {"out.txt,4," + std::to_string(com) + ",1,1,1,1,1,0,0,0,1,2"});
         return testsupport::WaitUntil(
             [&] {
               return s.ControlText(kTallyportTitle, "201") == "Wait for call..." &&
                      terminals.back()->simulator().ModemCommands().size() == 2;
             },
             30s);
       }},
      {"paiement, waiting for the cardholder", "paiement.exe",
       [&](testsupport::Scenario& s) {
         s.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
         cardTerminals.push_back(
             testsupport::Process::Start({CARD_TERMINAL_SIM, "--pty", "--once", "--delay", "3600000"}));
         testsupport::Process& terminal = *cardTerminals.back();
         std::string path;
         testsupport::WaitUntil([&] { return terminal.Output().find('\n') != std::string::npos; }, 5s);
         path = terminal.Output().substr(0, terminal.Output().find('\n'));
         const int com = s.AttachPort(path);
         std::ofstream(s.Path("paiement.ini"), std::ios::binary) << "[ComPort1]\r\nPort=COM" << com << "\r\n";
         s.Start("paiement.exe", {"facture=F1", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"});
         return testsupport::WaitUntil(
             [&] { return terminal.Output().find("request: till 5") != std::string::npos; }, 30s);
       }},
      wineOwn,
  };

  // What the new prefix still does after its start settles first.
  std::this_thread::sleep_for(15s);
  std::printf("CPU spent while waiting, over %lld s, under Wine (utime + stime from /proc)\n",
              static_cast<long long>(window.count()));
  std::printf("%-38s %10s %12s %10s %9s %14s\n", "", "program ms", "wineserver", "total ms", "of a core",
              "above Wine's");
  double wineOwnMs = 0;
  for (const Case& c : cases) {
    testsupport::Scenario scenario("bench-idle");
    if (!c.start(scenario)) {
      std::printf("%-38s did not reach its wait\n", c.name.c_str());
      continue;
    }
    std::this_thread::sleep_for(2s);  // past what the start itself does
    const int pid = WindowsProcess(scenario.folder(), c.exe);
    const Spent spent = pid < 0 ? Spent{} : Measure(pid, server, window);
    if (spent.programMs < 0) {
      std::printf("%-38s could not be measured\n", c.name.c_str());
      continue;
    }
    const double share = spent.Total() / (1000.0 * static_cast<double>(window.count()));
    if (&c == &cases.front()) wineOwnMs = spent.Total();
    const double above = (spent.Total() - wineOwnMs) / (1000.0 * static_cast<double>(window.count()));
    if (&c == &cases.front() || &c == &cases.back())
      std::printf("%-38s %10.0f %12.0f %10.0f %8.2f%%\n", c.name.c_str(), spent.programMs, spent.serverMs,
                  spent.Total(), 100 * share);
    else
      std::printf("%-38s %10.0f %12.0f %10.0f %8.2f%% %13.2f%%\n", c.name.c_str(), spent.programMs, spent.serverMs,
                  spent.Total(), 100 * share, 100 * above);
    std::fflush(stdout);
  }
  return 0;
}
