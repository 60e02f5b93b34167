// What a cashier types into paiement's window under Wine, as X keystrokes
// sent to its window: the typing limits of the fields, and the lists that
// complete what is typed.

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
  auto text = [&](int id) { return scenario.Driver({"text", kTitle, std::to_string(id)}).out; };

  // The focus starts in the mode list; Tab follows the tab order.
  keys("key", {"Tab"});  // the type list
  keys("type", {"rem"});
  EXPECT_EQ(text(FMainId::Combo_Type), "remboursement");
  keys("key", {"Tab", "Tab"});  // the currency list, then the amount
  keys("type", {"1234567890"});
  EXPECT_EQ(text(FMainId::E_Montant), "123456789");
  keys("key", {"Tab"});  // the till number
  keys("type", {"345"});
  EXPECT_EQ(text(FMainId::E_Numero), "34");
  scenario.Screenshot("paiement-typing");

  ASSERT_EQ(scenario.Driver({"click", kTitle, std::to_string(FMainId::B_Quitter)}).exit_code, 0);
  ASSERT_TRUE(program.Wait(30s));
}

}  // namespace
