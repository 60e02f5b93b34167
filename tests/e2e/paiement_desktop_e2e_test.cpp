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
  ASSERT_TRUE(run.FocusIn(FMainId::Combo_Mode));  // the window's showing is done
  run.scenario.Screenshot("paiement-interactive");
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
}

TEST(PaiementDesktop, TheAutomaticWindowDuringTheAnimation) {
  PaiementRun run("paiement-desktop-animation");
  run.Terminal({"--silent"});  // the animation turns until the 2.5 s time-out
  run.Start(kRequete);
  ASSERT_TRUE(run.LogShows("Etape=Debut transaction maitre"));
  // Taken once the animation has turned; the picture is worth having even if
  // the time-out came first, which this test does not judge.
  const std::string first = run.Picture(FMainId::Image1);
  testsupport::WaitUntil([&] { return run.Picture(FMainId::Image1) != first; }, 2s, 50ms);
  run.scenario.Screenshot("paiement-automatic-animation");
  ASSERT_TRUE(run.Ended());
  EXPECT_EQ(run.File("resultat.paie").substr(0, 10), "erreur=7\r\n");
}

TEST(PaiementDesktop, TypingLimitsAndListCompletion) {
  PaiementRun run("paiement-desktop-typing");
  auto& program = run.Start();
  ASSERT_TRUE(run.scenario.WaitWindow(kTitle));
  // The focus starts in the mode list.
  ASSERT_TRUE(run.FocusIn(FMainId::Combo_Mode));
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
  };

  // Tab follows the tab order. The window handles keystrokes in the order
  // they come: once Tab has moved the focus on, what was typed before it has
  // been handled, and a field's text is final.
  keys("key", {"Tab"});
  ASSERT_TRUE(run.FocusIn(FMainId::Combo_Type));
  keys("type", {"rem"});
  keys("key", {"Tab", "Tab"});  // the currency list, then the amount
  ASSERT_TRUE(run.FocusIn(FMainId::E_Montant));
  EXPECT_EQ(run.Text(FMainId::Combo_Type), "remboursement");
  keys("type", {"1234567890"});
  keys("key", {"Tab"});
  ASSERT_TRUE(run.FocusIn(FMainId::E_Numero));
  EXPECT_EQ(run.Text(FMainId::E_Montant), "123456789");
  keys("type", {"345"});
  keys("key", {"Tab"});
  ASSERT_TRUE(run.FocusIn(FMainId::Check_Reponse));
  EXPECT_EQ(run.Text(FMainId::E_Numero), "34");
  run.scenario.Screenshot("paiement-typing");
  run.Click(FMainId::B_Quitter);
  ASSERT_TRUE(run.Ended());
}

}  // namespace
