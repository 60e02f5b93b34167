#pragma once
// One run of paiement.exe under Wine for the end-to-end tests: a program
// folder of its own, the card terminal simulator on a pty as its COM port,
// and the window read and worked through the window driver.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control_ids.h"
#include "pty_pair.h"
#include "wait_until.h"
#include "wine_session.h"

namespace paiement_e2e {

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::Scenario;

inline const std::string kTitle = "Programme de paiement";
inline const std::string kSettings =
    "[ComPort1]\r\nPort=COM1\r\nBaudRate=1200\r\nStopBits=1\r\nDataBits=7\r\nParity=Even\r\nFlowControl=None\r\n";

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The response text as the terminal sends it: right-justified in 55 characters.
inline std::string Reponse55(const std::string& text) { return std::string(55 - text.size(), ' ') + text; }

// One run of paiement.exe in a program folder of its own.
class PaiementRun {
 public:
  explicit PaiementRun(const std::string& name) : scenario(name) {
    scenario.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
  }

  ~PaiementRun() {
    if (::testing::Test::HasFailure())
      std::cerr << "paiement.log:\n" << File("paiement.log") << "\nsimulator:\n"
                << (terminal ? terminal->Output() + terminal->Errors() : std::string("none")) << "\n";
  }

  // The card terminal simulator on a pty of its own, for one transaction, as
  // the program's port (written to paiement.ini).
  void Terminal(const std::vector<std::string>& options) {
    std::vector<std::string> command{CARD_TERMINAL_SIM, "--pty", "--once"};
    command.insert(command.end(), options.begin(), options.end());
    terminal = Process::Start(command);
    std::string path;
    for (int i = 0; i < 500 && path.empty(); ++i) {
      const std::string out = terminal->Output();
      if (out.find('\n') != std::string::npos) path = out.substr(0, out.find('\n'));
      else std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << terminal->Output() << terminal->Errors();
    terminalCom = scenario.AttachPort(path);
    UsePort(terminalCom);
  }

  // A port that the program's next open does not find.
  void AbsentPort() {
    const int com = scenario.AttachPort(spare.slave_path());
    scenario.UnplugPort(com);
    UsePort(com);
  }

  void UsePort(int com) {
    std::ofstream(scenario.Path("paiement.ini"), std::ios::binary)
        << "[ComPort1]\r\nPort=COM" << com << "\r\n";
  }

  Process& Start(const std::vector<std::string>& args = {}) {
    program = &scenario.Start("paiement.exe", args);
    return *program;
  }

  bool Ended(std::chrono::milliseconds limit = 30s) { return program->Wait(limit); }
  std::string File(const std::string& name) const { return testsupport::ReadFile(scenario.Path(name)); }

  std::string Text(int id) { return scenario.Driver({"text", kTitle, std::to_string(id)}).out; }
  std::string State(int id) { return scenario.Driver({"state", kTitle, std::to_string(id)}).out; }
  // The id of the control with the keyboard focus.
  std::string Focused() { return scenario.Driver({"focused", kTitle}).out; }
  // Which picture the control shows, as a handle that differs from picture to picture.
  std::string Picture(int id) { return scenario.Driver({"picture", kTitle, std::to_string(id)}).out; }
  void Click(int id) { ASSERT_EQ(scenario.Driver({"click", kTitle, std::to_string(id)}).exit_code, 0); }

  // Waits until the log shows `part`.
  bool LogShows(const std::string& part, std::chrono::milliseconds limit = 20s) {
    return testsupport::WaitUntil([&] { return Contains(Text(FMainId::Memo1), part); }, limit);
  }
  // Waits until the control `id` has the keyboard focus.
  bool FocusIn(int id, std::chrono::milliseconds limit = 10s) {
    return testsupport::WaitUntil([&] { return Focused() == std::to_string(id); }, limit);
  }

  // Dismisses the message box titled `caption` after checking its text.
  void AnswerMessageBox(const std::string& caption, const std::string& text) {
    ASSERT_TRUE(scenario.WaitWindow(caption)) << "no message box " << caption;
    EXPECT_TRUE(Contains(scenario.Driver({"text", caption, "65535"}).out, text));
    ASSERT_EQ(scenario.Driver({"click", caption, "text:OK"}).exit_code, 0);
  }

  testsupport::PtyPair spare;
  Scenario scenario;
  std::unique_ptr<Process> terminal;
  int terminalCom = 0;  // the COM port of the terminal's pty
  Process* program = nullptr;
};

// The till's usual request.
inline const std::vector<std::string> kRequete = {"facture=F42", "numero=5", "montant=12,50", "mode=1", "type=0", "devise=eur"};

}  // namespace paiement_e2e
