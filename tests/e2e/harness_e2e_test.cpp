// Proves the end-to-end harness: a Windows program of ours opens its COM port
// under Wine, talks over the pseudo-terminal behind it, and shows a message
// box that the window driver reads and closes.

#include <gtest/gtest.h>

#include "pty_pair.h"
#include "wine_session.h"

using namespace std::chrono_literals;
using testsupport::PtyPair;
using testsupport::Scenario;
using testsupport::ToText;

namespace {

// Looks only at the tail, so bytes read ahead of the line don't matter. The size test comes first
// because the subtraction is unsigned: 3 bytes against the 6 of "HELLO\r" would wrap around
// instead of giving false.
bool EndsWithLine(const testsupport::Bytes& b, const std::string& line) {
  const std::string s = ToText(b);
  return s.size() >= line.size() && s.compare(s.size() - line.size(), line.size(), line) == 0;
}

TEST(Harness, ProgramTalksOverMappedPortAndDriverClosesItsMessageBox) {
  PtyPair pty;
  Scenario scenario("serial-probe");
  scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/serial_probe/serial_probe.exe");
  const int com = scenario.AttachPort(pty.slave_path());

  auto& probe = scenario.Start("serial_probe.exe", {"COM" + std::to_string(com)});
  const auto greeting = pty.ReadUntil([](const auto& b) { return EndsWithLine(b, "HELLO\r"); }, 60s);
  // Stricter than the wait's condition: stray bytes ahead of the greeting end the wait but fail
  // here.
  ASSERT_EQ(ToText(greeting), "HELLO\r") << probe.Errors();

  // Sent only after the greeting, which shows that the program has its port open.
  pty.Write("PING\r");
  EXPECT_EQ(ToText(pty.ReadUntil([](const auto& b) { return EndsWithLine(b, "GOT:PING\r"); }, 10s)),
            "GOT:PING\r");

  ASSERT_TRUE(scenario.WaitWindow("Serial probe"));
  scenario.Screenshot("harness-serial-probe");
  // The text has to be read before the click on OK, which closes the box.
  EXPECT_EQ(scenario.ControlText("Serial probe", "65535"), "Received: PING");
  EXPECT_EQ(scenario.Driver({"click", "Serial probe", "text:OK"}).exit_code, 0);
  ASSERT_TRUE(probe.Wait(20s));
  EXPECT_EQ(probe.exit_code(), 0);
}

TEST(Harness, AbsentPortFailsToOpenAndNoStrangeLinksExist) {
  Scenario scenario("serial-probe-absent");
  // Asked before this test attaches a port, so its own link can't be in the answer.
  EXPECT_EQ(testsupport::WineSession::Current().ForeignComLinks(), "");
  scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/serial_probe/serial_probe.exe");
  PtyPair pty;
  const int com = scenario.AttachPort(pty.slave_path());
  // Attaching first yields a COM number to pass to the program; unplugging then leaves that number
  // without a port.
  scenario.UnplugPort(com);

  auto& probe = scenario.Start("serial_probe.exe", {"COM" + std::to_string(com)});
  ASSERT_TRUE(scenario.WaitWindow("Serial probe error"));
  // Matches part of the message, \\.\COM once unescaped, since the number after it varies.
  EXPECT_NE(scenario.ControlText("Serial probe error", "65535").find("opening \\\\.\\COM"), std::string::npos);
  scenario.Driver({"click", "Serial probe error", "text:OK"});
  ASSERT_TRUE(probe.Wait(20s));
  EXPECT_EQ(probe.exit_code(), 2);
}

}  // namespace
