// paiement's command line: the arguments (one per input line) go through
// FormCreate, then the payment command 100 ms later, as the till starts it,
// once with each decimal separator of the user's number formatting.
// Properties: an accepted request (ENQ sent) has an amount that fits the
// frame; the request frame sent for it carries that amount and passes the
// terminal's CHECKTRAME.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver_rig.h"
#include "fmain.h"
#include "fuzz_support.h"

namespace {

// The program's folder: paiement.ini is made there at the first start and
// read at every later one, result and log files are rewritten at each close.
const std::string& ProgramFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "paiement-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

std::vector<std::string> Arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (arguments.size() == 16) break;
      arguments.emplace_back();
    } else {
      arguments.back().push_back(static_cast<char>(data[i]));
    }
  }
  return arguments;
}

// The terminal's side: its own driver, in the terminal role, takes the frame.
void CheckedByTheTerminal(const Bytes& frame, std::int64_t centimes) {
  DriverRig terminal(false);
  FUZZ_CHECK(terminal.driver->CONNECT() == ERROR_OK && terminal.driver->START() == ERROR_OK);
  terminal.Feed({A_ENQ});
  terminal.TakeWritten();
  terminal.Feed(frame);
  FUZZ_CHECK(terminal.TakeWritten() == Bytes{A_ACK});
  FUZZ_CHECK(terminal.driver->Transaction() == 1);
  FUZZ_CHECK(std::llround(terminal.driver->Montant() * 100.0) == centimes);
}

void RunPaiement(const std::vector<std::string>& arguments, char separator) {
  TVirtualEventLoop loop;
  MemoryWire wire;
  Bytes written;
  wire.onWrite = [&written](const std::uint8_t* data, std::size_t n) { written.insert(written.end(), data, data + n); };
  auto application = std::make_unique<TApplication>(loop, ProgramFolder() + "/paiement.exe", arguments);
  application->SetMessageBoxHandler([](const std::string&, const std::string&) {});
  application->SetShowMainForm(false);
  auto* window = new TFMain(application.get(), separator);
  window->ComPort1->SetLineOpener(wire.Opener());
  if (application->ShowMainForm()) window->Show();
  loop.AdvanceBy(std::chrono::milliseconds(100));

  if (written != Bytes{A_ENQ}) return;  // refused: nothing reached the terminal
  const double montant = window->LecteurCB1->Montant();
  FUZZ_CHECK(montant >= 0 && std::nearbyint(montant * 100.0) <= 99999999.0);
  const auto centimes = static_cast<std::int64_t>(std::nearbyint(montant * 100.0));

  wire.Deliver({A_ACK});
  loop.RunPending();
  FUZZ_CHECK(written.size() == 30);
  const Bytes frame(written.begin() + 1, written.end());
  std::int64_t digits = 0;
  for (int i = 3; i <= 10; ++i) {
    FUZZ_CHECK(frame[static_cast<std::size_t>(i)] >= '0' && frame[static_cast<std::size_t>(i)] <= '9');
    digits = digits * 10 + (frame[static_cast<std::size_t>(i)] - '0');
  }
  FUZZ_CHECK(digits == centimes);
  CheckedByTheTerminal(frame, centimes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = Arguments(data, size);
  RunPaiement(arguments, ',');
  RunPaiement(arguments, '.');
  return 0;
}
