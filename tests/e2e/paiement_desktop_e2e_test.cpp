// paiement under Wine where it needs the display to itself: keystrokes, which
// Wine gives to the foreground window, and screenshots of the whole screen.
// These tests run with no other test beside them.

#include "paiement_run.h"

using namespace paiement_e2e;

namespace {

TEST(PaiementDesktop, TheInteractiveWindow) {
  PaiementRun run("paiement-desktop-interactive");
  run.Start();
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  std::this_thread::sleep_for(500ms);
  run.scenario.Screenshot("paiement-interactive");
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
}

TEST(PaiementDesktop, TheAutomaticWindowDuringTheAnimation) {
  PaiementRun run("paiement-desktop-animation");
  run.Terminal({"--silent"});  // the animation turns until the 2.5 s time-out
  run.Start(kRequete);
  ASSERT_TRUE(run.LogShows("Etape=Debut transaction maitre"));
  std::this_thread::sleep_for(700ms);
  run.scenario.Screenshot("paiement-automatic-animation");
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.File("resultat.paie").substr(0, 10), "erreur=7\r\n");
}

TEST(PaiementDesktop, TypingLimitsAndListCompletion) {
  PaiementRun run("paiement-desktop-typing");
  auto& program = run.Start();
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  std::this_thread::sleep_for(500ms);
  // Keystrokes go to this program's window itself, whatever lies under the
  // pointer.
  const testsupport::Env display{{"DISPLAY", testsupport::WineSession::Current().display()}};
  const auto found = testsupport::Run(
      {"xdotool", "search", "--all", "--pid", std::to_string(program.pid()), "--name", "^" + kTitle + "$"}, display, 10s);
  const std::string window = found.out.substr(0, found.out.find('\n'));
  ASSERT_FALSE(window.empty()) << found.err;
  auto keys = [&](const std::string& command, const std::vector<std::string>& args) {
    std::vector<std::string> line{"xdotool", command, "--window", window, "--delay", "80"};
    line.insert(line.end(), args.begin(), args.end());
    const auto r = testsupport::Run(line, display, 10s);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::this_thread::sleep_for(300ms);
  };

  // The focus starts in the mode list; Tab follows the tab order.
  keys("key", {"Tab"});  // the type list
  keys("type", {"rem"});
  EXPECT_EQ(run.Text(FMainId::Combo_Type), "remboursement");
  keys("key", {"Tab", "Tab"});  // the currency list, then the amount
  keys("type", {"1234567890"});
  EXPECT_EQ(run.Text(FMainId::E_Montant), "123456789");
  keys("key", {"Tab"});  // the till number
  keys("type", {"345"});
  EXPECT_EQ(run.Text(FMainId::E_Numero), "34");
  run.scenario.Screenshot("paiement-typing");
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
}

}  // namespace
