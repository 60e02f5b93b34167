// What a cashier types into paiement's window under Wine, as keystrokes on
// the virtual display: the typing limits of the fields, and the lists that
// complete what is typed. Takes the keyboard of the shared display.

#include <gtest/gtest.h>

#include <thread>

#include "control_ids.h"
#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Programme de paiement";

TEST(PaiementTyping, LimitsAndCompletion) {
  testsupport::Scenario scenario("paiement-typing");
  scenario.Install(testsupport::Win64BuildDir() + "/paiement/paiement.exe");
  auto& program = scenario.Start("paiement.exe");
  ASSERT_TRUE(scenario.WaitWindow(kTitle));
  std::this_thread::sleep_for(500ms);
  const auto display = testsupport::WineSession::Current().display();
  auto xdotool = [&](const std::vector<std::string>& args) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const auto r = testsupport::Run(command, {{"DISPLAY", display}}, 10s);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::this_thread::sleep_for(300ms);
  };
  auto text = [&](int id) { return scenario.Driver({"text", kTitle, std::to_string(id)}).out; };

  // The keyboard goes to the window under the pointer; the focus starts in
  // the mode list, and Tab follows the tab order.
  xdotool({"mousemove", "700", "450"});
  xdotool({"key", "Tab"});                  // the type list
  xdotool({"type", "--delay", "80", "rem"});
  EXPECT_EQ(text(FMainId::Combo_Type), "remboursement");
  xdotool({"key", "Tab", "Tab"});           // the currency list, then the amount
  xdotool({"type", "--delay", "80", "1234567890"});
  EXPECT_EQ(text(FMainId::E_Montant), "123456789");
  xdotool({"key", "Tab"});                  // the till number
  xdotool({"type", "--delay", "80", "345"});
  EXPECT_EQ(text(FMainId::E_Numero), "34");
  scenario.Screenshot("paiement-typing");

  ASSERT_EQ(scenario.Driver({"click", kTitle, std::to_string(FMainId::B_Quitter)}).exit_code, 0);
  ASSERT_TRUE(program.Wait(30s));
}

}  // namespace
