// The collector's core on Windows (under Wine): output files in every save
// mode, the error log, message boxes, the settings file and the viewer,
// through their Win32 faces, driven by a small probe program.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::Scenario;

namespace {

class TallyportCoreOnWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/tallyport_core_probe/tallyport_core_probe.exe");
    std::filesystem::create_directories(scenario.Path("data"));
  }

  // The Windows path of a file or folder of the scenario.
  std::string WindowsPath(const std::string& relative) const {
    std::string path = "Z:" + scenario.Path(relative);
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
  }

  testsupport::Process& Start(const std::vector<std::string>& args) {
    return scenario.Start("tallyport_core_probe.exe", args);
  }

  // Runs the probe to its end and returns what it printed. A start that
  // ended at once with status 1 and not a byte of output (seen once under
  // Wine, like the harness's c0000135 starts) is tried once more; a probe
  // that really fails does so again.
  std::string Probe(const std::vector<std::string>& args) {
    for (int attempt = 0;; ++attempt) {
      auto& probe = Start(args);
      EXPECT_TRUE(probe.Wait(60s)) << probe.Errors();
      if (attempt == 0 && probe.exit_code() == 1 && probe.Output().empty() && probe.Errors().empty()) continue;
      EXPECT_EQ(probe.exit_code(), 0) << probe.Errors();
      return probe.Output();
    }
  }

  std::string Read(const std::string& relative) const { return testsupport::ReadFile(scenario.Path(relative)); }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(scenario.Path(relative), std::ios::binary) << bytes;
  }

  // One folder per test: CTest runs them side by side.
  Scenario scenario{std::string("tallyport-core-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
};

TEST_F(TallyportCoreOnWindows, SaveModesOnRealFiles) {
  const std::string data = WindowsPath("data");
  Write("data/out.txt", "old records\r\n");
  EXPECT_EQ(Probe({"output", "0", data, "out.txt", "a1", "b2"}),
            "open 1 out.txt\nsecond open refused\nemit 1\nemit 1\n");
  EXPECT_EQ(Read("data/out.txt"), "a1\r\nb2\r\n");

  Probe({"output", "1", data, "out.txt", "c3"});
  Probe({"output", "4", data, "out.txt", "d4"});
  EXPECT_EQ(Read("data/out.txt"), "a1\r\nb2\r\nc3\r\nd4\r\n");

  const std::string generated = Probe({"output", "3", data, "", "e5"});
  std::smatch name;
  ASSERT_TRUE(std::regex_search(generated, name, std::regex("^open 1 ([0-9][1-9A-C][0-9]{4}[0-9A-J][0-9A-J]\\.TXT)\n")))
      << generated;
  EXPECT_EQ(Read("data/" + name[1].str()), "e5\r\n");

  // A completed collection without records leaves no empty file behind.
  Probe({"output", "0", data, "empty.txt"});
  EXPECT_FALSE(std::filesystem::exists(scenario.Path("data/empty.txt")));

  EXPECT_EQ(Probe({"output", "1", WindowsPath("missing"), "out.txt", "x"}), "open -102 out.txt\n");
  EXPECT_EQ(Probe({"output", "0", WindowsPath("missing"), "out.txt", "x"}), "open -101 out.txt\n");
}

TEST_F(TallyportCoreOnWindows, ErrorLogWithMessagesOff) {
  EXPECT_EQ(Probe({"errorlog", WindowsPath("data"), "-207"}), "report 0\n");
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(scenario.Path("data")))
    logs.push_back(entry.path().filename().string());
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(std::regex_match(logs[0], std::regex("Err20[0-9]{12}\\.log"))) << logs[0];
  EXPECT_EQ(Read("data/" + logs[0]), "Time out!!");
}

TEST_F(TallyportCoreOnWindows, MessageBoxesShowTheTextAndReturnTheAnswer) {
  auto& question = Start({"report", "-106"});
  ASSERT_TRUE(scenario.WaitWindow("Warring")) << question.Errors();
  EXPECT_EQ(scenario.ControlText("Warring", "65535"), "Path is inexistent !!\rDo you want to create a new directory?");
  scenario.Screenshot("tallyport-core-question");
  EXPECT_EQ(scenario.Driver({"click", "Warring", "6"}).exit_code, 0);
  ASSERT_TRUE(question.Wait(20s));
  EXPECT_EQ(question.Output(), "report 6\n");

  auto& error = Start({"report", "-201"});
  ASSERT_TRUE(scenario.WaitWindow("Error Message")) << error.Errors();
  EXPECT_EQ(scenario.ControlText("Error Message", "65535"), "Failed to open the COM port!!");
  EXPECT_EQ(scenario.Driver({"click", "Error Message", "text:OK"}).exit_code, 0);
  ASSERT_TRUE(error.Wait(20s));
  EXPECT_EQ(error.Output(), "report 0\n");
}

TEST_F(TallyportCoreOnWindows, SettingsFileReadAndWrittenBesideTheProgram) {
  Write("Tallyport.ini", "out.txt\r\n1\r\n3\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n2\r\n2\r\n");
  const std::string folder = WindowsPath("");
  const std::string programDirectory = folder.substr(0, folder.size() - 1);  // no trailing backslash
  EXPECT_EQ(Probe({"settings", programDirectory}), "directory " + programDirectory + " file out.txt port 3\n");
  EXPECT_EQ(Read("Tallyport.ini"),
            programDirectory + "\\out.txt\r\n1\r\n4\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n1\r\n0\r\n2\r\n2\r\n");
}

// The path goes to Notepad as one argument: blanks and an ampersand stay in it.
TEST_F(TallyportCoreOnWindows, ViewerOpensAPathWithBlanks) {
  std::filesystem::create_directories(scenario.Path("my data"));
  Write("my data/a & b.txt", "a1\r\n");
  EXPECT_EQ(Probe({"view", WindowsPath("my data/a & b.txt")}), "started 1\nwindow a & b.txt - Notepad\n");
}

}  // namespace
