// The data terminal simulator as a command-line tool over real
// pseudo-terminals: its usage, a complete transfer on a pty it makes itself,
// its hex log, how it reads the rate the program on the other side set, and
// its IR cradle on a line whose rate it cannot see.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "device_line.h"
#include "process.h"
#include "pty_pair.h"
#include "set_line_rate_termios2.h"
#include "terminal.h"

using namespace std::chrono_literals;
using testsupport::Process;
using testsupport::PtyPair;

namespace {

const std::string kTool = DATA_TERMINAL_SIM;

std::string ReadUntil(int fd, const std::string& end, std::chrono::milliseconds timeout) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
    if (std::chrono::steady_clock::now() > deadline) break;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
    else std::this_thread::sleep_for(5ms);
  }
  return got;
}

std::string Text(const dtsim::Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(DataTerminalSimTool, HelpAndUsageErrors) {
  const auto help = testsupport::Run({kTool, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  // Every option, and how a support technician runs the tool on Windows.
  for (const char* option :
       {"DEVICE", "--pty", "--baud RATE", "--log FILE", "--once", "--records FILE", "--generate N", "--length L",
        "--spell WORD", "--repeat", "--record-delay MS", "--bad-checksum K", "--wrong-sequence K", "--duplicate K",
        "--corrupt PERCENT", "--seed S", "--refuse-read N", "--silent", "--silent-after K", "--unplug-after K",
        "--ack-over", "--read-delay MS", "--ack-read-in-transfer", "--cradle RATE", "--modem", "--modem-echo",
        "--modem-error", "--rings N", "--ring-after MS", "--help", "data_terminal_sim.exe COM4 ",
        "data_terminal_sim.exe \\\\.\\COM12 ", "it does not exist on Windows",
        "the cradle answers at the rate it\n                       is given"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{kTool, "--pty", "--frobnicate"}, {kTool, "--pty", "--corrupt", "150"},
        {kTool, "--pty", "--bad-checksum", "0"}, {kTool, "/dev/null", "--pty"}, {kTool, "one", "two"}, {kTool},
        {kTool, "--pty", "--spell", "READ"}, {kTool, "--pty", "--spell", "ACK", "--records", "/dev/null"},
        {kTool, "--pty", "--read-delay", "-5"}, {kTool, "/dev/null", "--cradle", "9600", "--baud", "9600"},
        {kTool, "/dev/null", "--cradle", "1200"}}) {
    const auto r = testsupport::Run(bad);
    EXPECT_EQ(r.exit_code, 2) << bad.size();
    EXPECT_NE(r.err.find("--help"), std::string::npos);
  }
}

TEST(DataTerminalSimTool, ServesRecordsFromAFileOnItsOwnPtyAndLogsEveryByte) {
  const std::string dir = testsupport::MakeTempDir("dtsim");
  {
    int f = open((dir + "/records.txt").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(f, "first\r\nsecond\n", 14), 14);
    close(f);
  }
  auto sim = Process::Start({kTool, "--pty", "--records", dir + "/records.txt", "--once", "--log", dir + "/log"});
  std::string path;
  for (int i = 0; i < 200 && path.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    path = sim->Output();
  }
  ASSERT_NE(path.find('\n'), std::string::npos) << sim->Errors();
  path.resize(path.find('\n'));

  const int port = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(port, 0) << path;
  termios t{};
  tcgetattr(port, &t);
  cfmakeraw(&t);
  tcsetattr(port, TCSANOW, &t);

  ASSERT_EQ(write(port, "READ\r", 5), 5);
  const std::string first = "ACK\r" + Text(dtsim::EncodeRecord(0, {'f', 'i', 'r', 's', 't'}));
  EXPECT_EQ(ReadUntil(port, first, 5s), first);
  ASSERT_EQ(write(port, "ACK\r", 4), 4);
  const std::string second = Text(dtsim::EncodeRecord(1, {'s', 'e', 'c', 'o', 'n', 'd'}));
  EXPECT_EQ(ReadUntil(port, second, 5s), second);
  ASSERT_EQ(write(port, "ACK\r", 4), 4);
  EXPECT_EQ(ReadUntil(port, "OVER\r", 5s), "OVER\r");
  ASSERT_TRUE(sim->Wait(5s)) << "--once ends after the transfer";
  EXPECT_EQ(sim->exit_code(), 0);
  close(port);

  const std::string log = testsupport::ReadFile(dir + "/log");
  EXPECT_NE(log.find(" rx 52 45 41 44 0D  READ."), std::string::npos) << log;
  EXPECT_NE(log.find(" tx 4F 56 45 52 0D  OVER."), std::string::npos) << log;
  EXPECT_NE(log.find("# transfer complete"), std::string::npos) << log;
}

// --unplug-after: the pseudo-terminal goes mid-transfer, as an adapter
// pulled out, and the tool ends.
TEST(DataTerminalSimTool, UnplugAfterClosesItsPtyMidTransferAndEnds) {
  auto sim = Process::Start({kTool, "--pty", "--generate", "3", "--unplug-after", "1"});
  std::string path;
  for (int i = 0; i < 200 && path.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
    path = sim->Output();
  }
  ASSERT_NE(path.find('\n'), std::string::npos) << sim->Errors();
  path.resize(path.find('\n'));
  const int port = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(port, 0) << path;
  termios t{};
  tcgetattr(port, &t);
  cfmakeraw(&t);
  tcsetattr(port, TCSANOW, &t);

  ASSERT_EQ(write(port, "READ\r", 5), 5);
  const std::string first = "ACK\r" + Text(dtsim::EncodeRecord(0, dtsim::GeneratedRecords(1, 30)[0]));
  EXPECT_EQ(ReadUntil(port, first, 5s), first);
  ASSERT_EQ(write(port, "ACK\r", 4), 4);
  ASSERT_TRUE(sim->Wait(5s)) << "the tool ends with its line";
  EXPECT_EQ(sim->exit_code(), 0);
  // The line is gone: the port is hung up and reads end of file, no longer
  // "nothing yet" (EAGAIN).
  char byte;
  EXPECT_EQ(read(port, &byte, 1), 0);
  close(port);
  EXPECT_NE(sim->Errors().find("# line closed after record 1"), std::string::npos) << sim->Errors();
}

// On a real line (here a tty the tool opens by name, as a COM port on
// Windows) the tool cannot see the collector's rate: the cradle answers at
// the rate it is given, whatever rate the other side set, and the line
// follows the cradle when it switches.
TEST(DataTerminalSimTool, CradleOnARealLineAnswersAtItsOwnRateAndTheLineFollowsItsSwitch) {
  PtyPair line;
  auto sim = Process::Start({kTool, line.slave_path(), "--cradle", "9600", "--generate", "1"});
  for (int i = 0; i < 200 && sim->Errors().find("# serving") == std::string::npos; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_NE(sim->Errors().find("behind an IR cradle at 9600 bps"), std::string::npos) << sim->Errors();
  EXPECT_EQ(dtsim::LineRate(line.master_fd()), 9600u) << "the port opens at the cradle's rate";
  termios t{};
  ASSERT_EQ(tcgetattr(line.slave_fd(), &t), 0);
  cfsetspeed(&t, B57600);
  ASSERT_EQ(tcsetattr(line.slave_fd(), TCSANOW, &t), 0);

  line.Write(dtsim::Bytes{0x0F});
  EXPECT_EQ(line.ReadCount(1, 5s), dtsim::Bytes{0x0F}) << sim->Errors();
  line.Write(dtsim::Bytes{0x07, '6', 'Q'});
  for (int i = 0; i < 200 && dtsim::LineRate(line.master_fd()) != 115200u; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(dtsim::LineRate(line.master_fd()), 115200u) << sim->Errors();
  line.Write("READ\r");
  EXPECT_EQ(Text(line.ReadCount(4, 5s)).substr(0, 4), "ACK\r") << sim->Errors();  // the record follows
  EXPECT_NE(sim->Errors().find("# cradle switched to 115200 bps"), std::string::npos) << sim->Errors();
}

TEST(DataTerminalSimTool, ReadsTheRateThatTheOtherSideSetEitherWay) {
  PtyPair pty;
  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
  cfsetspeed(&t, B57600);
  ASSERT_EQ(tcsetattr(pty.slave_fd(), TCSANOW, &t), 0);
  EXPECT_EQ(dtsim::LineRate(pty.master_fd()), 57600u);

  ASSERT_TRUE(SetLineRateTermios2(pty.slave_fd(), 250000));
  EXPECT_EQ(dtsim::LineRate(pty.master_fd()), 250000u);
}

}  // namespace
