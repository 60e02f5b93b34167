// Keyboard emulation under Wine: Tallyport types the records it collects
// into the window that has the focus, here a small test window of ours that
// shows what it received and saves it when it is closed.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "process.h"
#include "pty_pair.h"
#include "serve.h"
#include "wait_until.h"
#include "wine_session.h"

using namespace std::chrono_literals;

namespace {

const std::string kTitle = "Tallyport  Ver 1.12";

class TallyportKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    scenario.Install(testsupport::SourceDir() + "/dist/win64/Tallyport.exe");
    scenario.Install(testsupport::Win64BuildDir() + "/tests/e2e/key_catcher/key_catcher.exe");
    com = scenario.AttachPort(pty.slave_path());
  }

  // Keyboard emulation (save mode 3) with a CR after each record (Enter) and
  // the LF that is never typed; the receive window minimises itself.
  std::string CommandLine(int charDelay) const {
    return "x,1," + std::to_string(com) + ",1,3,1,1,1,0,0,0,1," + std::to_string(charDelay);
  }

  testsupport::Process& StartCatcher(const std::string& file, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = {file};
    args.insert(args.end(), options.begin(), options.end());
    auto& catcher = scenario.Start("key_catcher.exe", args);
    EXPECT_TRUE(scenario.WaitWindow("Key catcher"));
    return catcher;
  }

  // What the catcher saved once it is closed, as Windows-1252.
  std::string CloseCatcher(testsupport::Process& catcher, const std::string& file) {
    EXPECT_EQ(scenario.Driver({"close", "Key catcher"}).exit_code, 0);
    EXPECT_TRUE(catcher.Wait(20s));
    return testsupport::ReadFile(scenario.Path(file));
  }

  testsupport::PtyPair pty;
  testsupport::Scenario scenario{"tallyport-keyboard"};
  int com = 0;
};

TEST_F(TallyportKeyboard, TypesTheRecordsIntoTheFocusedWindow) {
  // An accented letter (0xE9 in Windows-1252), capitals and a blank; each
  // record ends with CR (Enter) and LF (not typed).
  const std::vector<dtsim::Bytes> records = {{'a', 'b', 'c'}, {'C', 'a', 'f', 0xE9}, {'1', '2', ' ', 'x'}};
  // The records come a second apart, time for the catcher to take the
  // focus back from the receive window.
  dtsim::Faults faults;
  faults.recordDelayMs = 1000;
  dtsim::SimulatorThread sim(pty.master_fd(), records, faults);

  auto& catcher = StartCatcher("typed.txt");
  auto& program = scenario.Start("Tallyport.exe", {CommandLine(2)});
  ASSERT_TRUE(program.Wait(60s));
  EXPECT_EQ(program.exit_code(), 0) << program.Errors();
  EXPECT_EQ(sim.Stats().recordsAcked, 3);
  scenario.Screenshot("tallyport-keyboard-emulation");
  EXPECT_EQ(CloseCatcher(catcher, "typed.txt"), "abc\r\nCaf\xE9\r\n12 x\r\n");
}

// Abort while a record is being typed: the record is not acknowledged, so
// the terminal keeps it, and the user is told which one to remove from the
// window.
TEST_F(TallyportKeyboard, AbortWhileARecordIsTypedLeavesItUnacknowledgedAndNamesIt) {
  const std::string second = "the second record, typed slowly enough to be stopped halfway";
  const std::vector<dtsim::Bytes> records = {{'o', 'n', 'e'}, dtsim::Bytes(second.begin(), second.end())};
  dtsim::Faults faults;
  faults.recordDelayMs = 1000;
  dtsim::SimulatorThread sim(pty.master_fd(), records, faults);

  auto& catcher = StartCatcher("typed.txt");
  // 200 ms after each character: the second record takes twelve seconds.
  auto& program = scenario.Start("Tallyport.exe", {CommandLine(200)});
  // Abort once the catcher shows the first record and a few keys of the second.
  const std::string first = "one\r\n";
  std::string shown;
  testsupport::WaitUntil(
      [&] {
        shown = scenario.ControlText("Key catcher", "100");
        return shown.size() >= first.size() + 3;
      },
      60s, 100ms);
  ASSERT_EQ(shown.substr(0, first.size() + 3), first + second.substr(0, 3)) << program.Errors();
  ASSERT_EQ(scenario.Driver({"click", kTitle, "3"}).exit_code, 0);

  ASSERT_TRUE(scenario.WaitWindow("Error Message")) << program.Errors();
  EXPECT_EQ(scenario.ControlText("Error Message", "65535"), "Record 2 was only partly typed!!");
  ASSERT_EQ(scenario.Driver({"click", "Error Message", "text:OK"}).exit_code, 0);
  ASSERT_TRUE(program.Wait(30s));
  EXPECT_EQ(program.exit_code(), 2) << "ended as aborted";
  EXPECT_EQ(sim.Stats().recordsAcked, 1);

  // The first record whole, then a part of the second without its Enter. A
  // key still on its way when the click on Abort took the focus may have
  // gone to the receive window instead: the part is the second's characters
  // in their order, not always all of its first ones.
  const std::string typed = CloseCatcher(catcher, "typed.txt");
  ASSERT_EQ(typed.substr(0, first.size()), first);
  const std::string part = typed.substr(first.size());
  EXPECT_GE(part.size(), 3u);
  EXPECT_LT(part.size(), second.size());
  std::size_t matched = 0;
  for (const char c : second) matched += matched < part.size() && part[matched] == c;
  EXPECT_EQ(matched, part.size()) << part;
}

// A window that comes to the front during a collection (here the one the
// catcher opens once the first record is in, as a program opens a dialog
// after an Enter) gets no keys: the next record is neither typed nor
// acknowledged, and the run ends as aborted, naming it.
TEST_F(TallyportKeyboard, ARecordIsNotTypedIntoAWindowThatCameToTheFront) {
  const std::vector<dtsim::Bytes> records = {{'o', 'n', 'e'}, {'t', 'w', 'o'}, {'x'}};
  dtsim::Faults faults;
  faults.recordDelayMs = 1000;
  dtsim::SimulatorThread sim(pty.master_fd(), records, faults);

  auto& catcher = StartCatcher("typed.txt", {"--pop-up"});
  auto& program = scenario.Start("Tallyport.exe", {CommandLine(2)});
  ASSERT_TRUE(scenario.WaitWindow("Error Message", 60000)) << program.Errors();
  EXPECT_EQ(scenario.ControlText("Error Message", "65535"), "Record 2 was not typed: another window has the focus!!");
  ASSERT_EQ(scenario.Driver({"click", "Error Message", "text:OK"}).exit_code, 0);
  ASSERT_TRUE(program.Wait(30s));
  EXPECT_EQ(program.exit_code(), 2) << "ended as aborted";
  EXPECT_EQ(sim.Stats().recordsAcked, 1);
  EXPECT_EQ(scenario.ControlText("Pop-up", "100"), "");
  EXPECT_EQ(CloseCatcher(catcher, "typed.txt"), "one\r\n");
}

// Caps Lock on for as long as the object lives. The X server has no window
// manager to give the catcher the keyboard focus, so the key goes to the
// catcher's window itself, where Wine sees it.
class CapsLock {
 public:
  explicit CapsLock(testsupport::Process& catcher) {
    const auto found = testsupport::Run(
        {"xdotool", "search", "--all", "--pid", std::to_string(catcher.pid()), "--name", "^Key catcher$"}, Display(),
        10s);
    window_ = found.out.substr(0, found.out.find('\n'));
    EXPECT_FALSE(window_.empty()) << found.err;
    Press();
  }
  ~CapsLock() { Press(); }
  CapsLock(const CapsLock&) = delete;
  CapsLock& operator=(const CapsLock&) = delete;

 private:
  static testsupport::Env Display() { return {{"DISPLAY", testsupport::WineSession::Current().display()}}; }
  void Press() {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"xdotool", "windowfocus", window_}, {"xdotool", "key", "Caps_Lock"}}) {
      const auto r = testsupport::Run(command, Display(), 10s);
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
  }
  std::string window_;
};

// The window gets what the record holds, Caps Lock or not: letters in their
// case, "!" with Shift, the euro sign (0x80 in Windows-1252) and é (0xE9)
// as their characters.
TEST_F(TallyportKeyboard, TypesWhatTheRecordHoldsWithCapsLockOffAndOn) {
  const dtsim::Bytes record = {'a', 'A', '!', 0x80, 0xE9};
  for (const bool capsLock : {false, true}) {
    SCOPED_TRACE(capsLock ? "Caps Lock on" : "Caps Lock off");
    dtsim::Faults faults;
    faults.recordDelayMs = 1000;
    dtsim::SimulatorThread sim(pty.master_fd(), {record}, faults);
    const std::string file = capsLock ? "caps-on.txt" : "caps-off.txt";
    auto& catcher = StartCatcher(file);
    std::optional<CapsLock> caps;
    if (capsLock) caps.emplace(catcher);
    auto& program = scenario.Start("Tallyport.exe", {CommandLine(2)});
    ASSERT_TRUE(program.Wait(60s));
    EXPECT_EQ(sim.Stats().recordsAcked, 1);
    caps.reset();
    EXPECT_EQ(CloseCatcher(catcher, file), "aA!\x80\xE9\r\n");
  }
}

}  // namespace
