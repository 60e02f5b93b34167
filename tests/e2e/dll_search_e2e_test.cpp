// The DLL search both programs set first thing, under Wine: a DLL planted
// beside a program and loaded by bare name loads, until the search is
// restricted to the system folder.

#include <gtest/gtest.h>

#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

TEST(DllSearch, ADllBesideTheProgramIsNotLoadedOnceTheSearchIsRestricted) {
  testsupport::Scenario scenario("dll-search");
  const std::string folder = testsupport::Win64BuildDir() + "/tests/e2e/dll_search_probe/";
  scenario.Install(folder + "dll_search_probe.exe");
  scenario.Install(folder + "planted.dll");
  const struct {
    std::vector<std::string> args;
    std::string said;
  } runs[] = {{{}, "loaded"}, {{"--system-only"}, "not loaded"}};
  for (const auto& run : runs) {
    testsupport::Process& probe = scenario.Start("dll_search_probe.exe", run.args);
    ASSERT_TRUE(probe.Wait(30s));
    EXPECT_EQ(probe.exit_code(), 0) << probe.Output() << probe.Errors();
    const std::string out = probe.Output();
    EXPECT_EQ(out.substr(0, out.find_first_of("\r\n")), run.said);
  }
}

}  // namespace
