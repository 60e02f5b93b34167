// card_terminal_sim: a card payment terminal on a serial line, for testing a
// till and paiement without a real terminal. See --help.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "card_terminal.h"
#include "event_loop.h"
#include "pseudo_terminal.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// One line of the log, after the local time to the millisecond.
void LogLine(const std::string& line) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&seconds));
  std::printf("%s.%03d %s\n", stamp, static_cast<int>(ms), line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = "card_terminal_sim";
  const ParsedOptions parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(HelpText(program).c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), parsed.error.c_str());
    return 2;
  }
  TerminalOptions options = parsed.options;

  auto loop = CreatePlatformEventLoop();
  std::unique_ptr<PseudoTerminal> pty;
  SerialLineOpener opener;
  if (options.createPty) {
    std::string error;
    pty = PseudoTerminal::Create(error);
    if (!pty) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
      return 2;
    }
    options.device = pty->path();
    opener = pty->opener();
    std::printf("%s\n", pty->path().c_str());
    std::fflush(stdout);
  }

  int status = 0;
  TComponent root(nullptr);
  auto* terminal = new CardTerminal(&root, options, LogLine);
  // With --once the port closes as soon as the transaction ends; the program
  // lingers a moment before it ends, so a pseudo-terminal it made stays open
  // until the till has read the last byte.
  auto* linger = new TTimer(&root);
  linger->SetEnabled(false);
  linger->SetInterval(300);
  linger->SetOnTimer(TNotifyEvent([&](TObject*) { loop->Quit(); }));
  terminal->onTransactionEnd = [&](bool ok) {
    if (!options.once) return;
    status = ok ? 0 : 1;
    terminal->Stop();
    linger->SetEnabled(true);
  };
  // A line closed by --hangup-at takes the pseudo-terminal with it, and the
  // simulator ends: there is nothing left to serve.
  terminal->onHangup = [&]() {
    pty.reset();
    status = terminal->ResponseAcknowledged() ? 0 : 1;
    loop->Quit();
  };
  if (!terminal->Start(opener)) return 2;

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  TTimer* watch = new TTimer(&root);
  watch->SetInterval(100);
  watch->SetOnTimer(TNotifyEvent([&](TObject*) {
    if (stopRequested) loop->Quit();
  }));
  loop->Run();
  return status;  // root, declared after the loop, goes before it
}
