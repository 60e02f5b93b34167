// The build that shops install, the i686 one, run end to end: its installer
// from dist/release installs silently for the current user, then the
// installed paiement.exe pays against the card terminal simulator and the
// installed Tallyport.exe collects the demo's stock count from the data
// terminal simulator. Each 32-bit program runs under qemu, inside
// `wine-ns --i386` (CTest starts it there), in a session of its own whose
// prefix has its 32-bit half. Slow: each start takes a minute or more.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log_lines.h"
#include "stock_count.h"
#include "till_request.h"
#include "wait_until.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::kQemuStartDeadline;
using testsupport::Process;
using testsupport::Scenario;

const std::string kSetup = "Tallyport-paiement-" TP_VERSION "-setup.exe";
const std::string kPaiementTitle = "Programme de paiement";
const std::string kTallyportTitle = "Tallyport  Ver 1.12";
// The cardholder's time at the terminal: the payment window stays up so long
// after its first exchange, time enough to find it and take its picture.
constexpr int kCardholderMs = 20000;

// One session and one install for the whole suite: the prefix alone takes
// minutes under qemu.
Scenario* scenario = nullptr;
std::string installed;  // the installed folder on this machine

// The simulator's log from its standard output or error, the lines
// "12:00:01.204 rx 05 02 30 ..." turned into the bytes it received.
std::vector<std::uint8_t> Received(const std::string& log) {
  const std::regex chunk(R"(\d\d:\d\d:\d\d\.\d{3} rx ([0-9A-Fa-f ]+?)(?:  .*)?)");
  std::vector<std::uint8_t> bytes;
  for (const std::string& line : testsupport::LogLines(log)) {
    std::smatch m;
    if (std::regex_match(line, m, chunk)) testsupport::AppendHexBytes(m[1], bytes);
  }
  return bytes;
}

std::string Since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + " s";
}

// A simulator started with --pty: its pseudo-terminal, from the first line it prints.
std::string PtyOf(Process& simulator) {
  std::string out;
  for (int i = 0; i < 500 && out.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    out = simulator.Output();
  }
  return out.substr(0, out.find('\n'));
}

// A picture of the screen once the window has painted itself: under qemu
// that comes well after the window is there.
void Picture(const std::string& title, const std::string& name) {
  EXPECT_EQ(scenario->Driver({"paint", title}).exit_code, 0) << title;
  scenario->Screenshot(name);
}

// For a deadline that ran out: what was on the line and what Wine said, with
// the windows on screen and a picture of it.
std::string WhatHappened(Process& program, Process& simulator, const std::string& picture) {
  return "\n-- on the line (the simulator's log):\n" + simulator.Output() + simulator.Errors() +
         "\n-- what Wine said:\n" + program.Errors() + "\n-- windows:\n" + scenario->Driver({"list"}).out +
         "\n-- screen: " + scenario->Screenshot(picture) + "\n";
}

class ShippedI686 : public ::testing::Test {
 protected:
  static void TearDownTestSuite() {
    delete scenario;
    scenario = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(testsupport::UnderQemu()) << "runs inside tests/support/wine-ns --i386 (ctest -L i686-smoke)";
  }

  static std::string Read(const std::string& file) { return testsupport::ReadFile(installed + "/" + file); }
};

// The first test: the others run the programs it installed.
TEST_F(ShippedI686, InstallsSilentlyForTheUser) {
  scenario = new Scenario("i686-smoke");
  // Wine's errors, for a deadline that runs out.
  scenario->SetEnv("WINEDEBUG", "-all,err+all");
  scenario->Install(testsupport::SourceDir() + "/dist/release/" + kSetup);
  const auto started = std::chrono::steady_clock::now();
  auto& setup = scenario->Start(kSetup, {"/S"});
  ASSERT_TRUE(setup.Wait(kQemuStartDeadline + 120s)) << "the installer did not end; Wine said:\n" << setup.Errors();
  ASSERT_EQ(setup.exit_code(), 0) << setup.Errors();
  std::printf("The installer took %s.\n", Since(started).c_str());

  const std::string user = getpwuid(getuid())->pw_name;
  const std::string folder = testsupport::WineSession::Current().prefix() + "/drive_c/users/" + user +
                             "/AppData/Local/Programs/Tallyport";
  for (const char* file : {"paiement.exe", "Tallyport.exe", "uninstall.exe"})
    ASSERT_TRUE(fs::exists(folder + "/" + file)) << file;
  scenario->UseInstalledPrograms("C:\\users\\" + user + "\\AppData\\Local\\Programs\\Tallyport");
  installed = folder;
}

TEST_F(ShippedI686, PaiementPaysInAutomaticMode) {
  ASSERT_FALSE(installed.empty()) << "not installed";
  auto terminal = Process::Start({CARD_TERMINAL_SIM, "--pty", "--once", "--delay", std::to_string(kCardholderMs),
                                  "--response", "PAIEMENT ACCEPTE"});
  const std::string pty = PtyOf(*terminal);
  ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << terminal->Output() << terminal->Errors();
  const int com = scenario->AttachPort(pty);
  std::ofstream(installed + "/paiement.ini", std::ios::binary) << "[ComPort1]\r\nPort=COM" << com << "\r\n";

  auto& program = scenario->Start(
      "paiement.exe", {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(scenario->WaitWindow(kPaiementTitle, std::chrono::milliseconds(kQemuStartDeadline).count()))
      << "no window within " << kQemuStartDeadline.count() << " s"
      << WhatHappened(program, *terminal, "i686-paiement-no-window");
  std::printf("paiement.exe showed its window after %s.\n", Since(started).c_str());
  Picture(kPaiementTitle, "i686-paiement");

  ASSERT_TRUE(program.Wait(std::chrono::milliseconds(kCardholderMs) + kQemuStartDeadline))
      << "the window did not close by itself" << WhatHappened(program, *terminal, "i686-paiement-no-end");
  EXPECT_EQ(program.exit_code(), 0);
  const std::string r = std::string(55 - 16, ' ') + "PAIEMENT ACCEPTE";
  EXPECT_EQ(Read("resultat.paie"), "erreur=0\r\netat=0;" + r + ";\r\nMsg=0;" + r + ";\r\nfacture=f42\r\n");
  ASSERT_TRUE(terminal->Wait(10s));
  EXPECT_EQ(terminal->exit_code(), 0) << "the terminal saw its response acknowledged";

  // ENQ, then the request frame: till 5, 12.50, an extended response wanted,
  // mode 1, purchase, euro.
  const std::vector<std::uint8_t> received = Received(terminal->Output());
  std::vector<std::uint8_t> request{A_ENQ};
  const auto frame = Frame(std::string("05") + "00001250" + "1" + "1" + "0" + "978" + "          ");
  request.insert(request.end(), frame.begin(), frame.end());
  ASSERT_GE(received.size(), request.size()) << terminal->Output();
  EXPECT_EQ(std::vector<std::uint8_t>(received.begin(), received.begin() + request.size()), request)
      << terminal->Output();
}

TEST_F(ShippedI686, TallyportCollectsTheStockCount) {
  ASSERT_FALSE(installed.empty()) << "not installed";
  std::ofstream(scenario->Path("records.txt"), std::ios::binary) << kStockCount;
  auto terminal = Process::Start({DATA_TERMINAL_SIM, "--pty", "--once", "--records", scenario->Path("records.txt")});
  const std::string pty = PtyOf(*terminal);
  ASSERT_EQ(pty.rfind("/dev/pts/", 0), 0u) << terminal->Output() << terminal->Errors();
  const int com = scenario->AttachPort(pty);

  // out.txt in the program folder, RS232, 115200 bps, Overwrite, CR and LF
  // after each record, messages on, the question to view the data at the
  // end (a window that waits for us), no dialog.
  const auto started = std::chrono::steady_clock::now();
  auto& program = scenario->Start("Tallyport.exe", {"out.txt,1," + std::to_string(com) + ",1,1,1,1,1,1,0,0,2,2"});
  const std::string done = "Done : 5 records received.\nView the received data ?";
  ASSERT_TRUE(testsupport::WaitUntil(
      [&] { return scenario->ControlText(kTallyportTitle, "65535") == done || !program.Running(); },
      kQemuStartDeadline + 60s, 1s))
      << WhatHappened(program, *terminal, "i686-tallyport-no-window");
  ASSERT_TRUE(program.Running()) << "ended without asking (exit " << program.exit_code() << ")"
                                 << WhatHappened(program, *terminal, "i686-tallyport-no-window");
  std::printf("Tallyport.exe asked after %s.\n", Since(started).c_str());
  Picture(kTallyportTitle, "i686-tallyport");
  ASSERT_EQ(scenario->Driver({"click", kTallyportTitle, "7"}).exit_code, 0);  // No

  ASSERT_TRUE(program.Wait(60s)) << WhatHappened(program, *terminal, "i686-tallyport-no-end");
  EXPECT_EQ(program.exit_code(), 0);
  std::string expected;
  for (const std::string& line : testsupport::LogLines(kStockCount)) expected += line + "\r\n";
  EXPECT_EQ(Read("out.txt"), expected);
  ASSERT_TRUE(terminal->Wait(10s));
  EXPECT_EQ(terminal->exit_code(), 0) << terminal->Errors();
}

}  // namespace
