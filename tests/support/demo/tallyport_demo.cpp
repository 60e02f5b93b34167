// The Tallyport part of scripts/demo: one collection, started the way a
// shop's own software starts it, with the settings on the command line.
// Tallyport.exe runs under Wine in a Wine session of its own, its COM port a
// pseudo-terminal served by the data terminal simulator; the demo prints
// what went over the line and the output file.

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "stock_count.h"
#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

int Demo() {
  std::printf("Starting a Wine session of its own (a minute or so the first time)...\n");
  std::fflush(stdout);
  testsupport::Scenario scenario("tallyport-demo");
  scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
  std::ofstream(scenario.Path("records.txt"), std::ios::binary) << kStockCount;

  auto terminal = testsupport::Process::Start({DATA_TERMINAL_SIM, "--pty", "--once", "--records",
                                               scenario.Path("records.txt"), "--log", scenario.Path("terminal.log")});
  std::string pty;
  for (int i = 0; i < 500 && pty.empty(); ++i) {
    const std::string out = terminal->Output();
    if (out.find('\n') != std::string::npos) pty = out.substr(0, out.find('\n'));
    else std::this_thread::sleep_for(10ms);
  }
  if (pty.empty()) throw std::runtime_error("the data terminal simulator did not start: " + terminal->Errors());
  const int com = scenario.AttachPort(pty);
  std::printf("The data terminal simulator serves %s, which is COM%d for Tallyport.exe.\n\n", pty.c_str(), com);

  // out.txt in the program folder, RS232, the COM port, 115200 bps, Overwrite,
  // CR and LF after each record, messages on, no viewer, no dialog, not kept
  // online, polling 2 s, typing delay 2 ms.
  const std::string settings = "out.txt,1," + std::to_string(com) + ",1,1,1,1,1,0,0,0,2,2";
  std::printf("Started, in the program folder:\n  Tallyport.exe %s\n\n", settings.c_str());
  std::fflush(stdout);
  auto& program = scenario.Start("Tallyport.exe", {settings});
  if (!program.Wait(90s)) throw std::runtime_error("Tallyport.exe did not end within 90 s");
  terminal->Wait(5s);

  std::printf("Tallyport.exe has ended (exit code %d). The simulator's log of the line:\n%s\n", program.exit_code(),
              testsupport::ReadFile(scenario.Path("terminal.log")).c_str());
  const std::string out = testsupport::ReadFile(scenario.Path("out.txt"));
  std::printf("out.txt (%zu bytes, each record ended by CR LF):\n", out.size());
  std::size_t start = 0;
  for (std::size_t end; (end = out.find("\r\n", start)) != std::string::npos; start = end + 2)
    std::printf("  %s\n", out.substr(start, end - start).c_str());
  return program.exit_code() == 0 && !out.empty() ? 0 : 1;
}

}  // namespace

int main() {
  try {
    return Demo();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tallyport demo: %s\n", e.what());
    return 1;
  }
}
