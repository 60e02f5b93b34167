#pragma once
// Tallyport.exe as a user runs it, under Wine, for the end-to-end tests: a
// program folder of its own, its settings dialog and receive window read and
// worked through the window driver.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "wine_session.h"

namespace tallyport_e2e {

using namespace std::chrono_literals;
using testsupport::Scenario;

// The title of the settings dialog and of the receive window, and the
// caption of the end-of-collection messages.
inline const std::string kTitle = "Tallyport  Ver 1.12";

// The settings text: path field, COM port, view the data, always show the
// dialog; the other fields at their defaults.
inline std::string SettingsText(const std::string& path, int com, int viewData, int alwaysShowDialog) {
  return path + "\r\n1\r\n" + std::to_string(com) + "\r\n1\r\n1\r\n1\r\n1\r\n1\r\n" + std::to_string(viewData) +
         "\r\n" + std::to_string(alwaysShowDialog) + "\r\n0\r\n2\r\n2\r\n";
}

// One program folder with Tallyport.exe in it, named after the running test.
class TallyportRun : public ::testing::Test {
 protected:
  void SetUp() override { scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe"); }

  testsupport::Process& Start(const std::vector<std::string>& args = {}) { return scenario.Start("Tallyport.exe", args); }

  std::string Read(const std::string& relative) const { return testsupport::ReadFile(scenario.Path(relative)); }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(scenario.Path(relative), std::ios::binary) << bytes;
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(scenario.Path(relative)); }

  // The program folder as the program sees it.
  std::string ProgramDirectory() const {
    std::string path = "Z:" + scenario.folder();
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
  }

  std::string Text(const std::string& control) { return scenario.ControlText(kTitle, control); }
  std::string State(const std::string& control) { return scenario.Driver({"state", kTitle, control}).out; }
  int Drive(const std::vector<std::string>& args) { return scenario.Driver(args).exit_code; }

  // Waits until `read` gives `expected` (clicks are posted: their effect may
  // still be on its way).
  template <class Read>
  bool WaitFor(Read read, const std::string& expected, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (read() == expected) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }
  bool WaitText(const std::string& control, const std::string& text) {
    return WaitFor([&] { return Text(control); }, text);
  }
  bool WaitState(const std::string& control, const std::string& state) {
    return WaitFor([&] { return State(control); }, state);
  }

  // Answers the error message box with OK and waits until it has gone.
  void AcknowledgeError(const std::string& text) {
    ASSERT_TRUE(scenario.WaitWindow("Error Message"));
    EXPECT_EQ(scenario.ControlText("Error Message", "65535"), text);
    ASSERT_EQ(Drive({"click", "Error Message", "text:OK"}), 0);
    ASSERT_EQ(Drive({"gone", "Error Message", "10000"}), 0);
  }

  Scenario scenario{std::string("tallyport-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

}  // namespace tallyport_e2e
