// The data terminal simulator as a command-line tool over real
// pseudo-terminals: its usage, a complete transfer on a pty it makes itself,
// its hex log, and how it reads the rate the program on the other side set.

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "line_rate.h"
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
  EXPECT_NE(help.out.find("--cradle RATE"), std::string::npos);
  EXPECT_NE(help.out.find("--corrupt PERCENT"), std::string::npos);
  for (const char* option : {"--spell WORD", "--read-delay MS", "--ack-read-in-transfer"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{kTool, "--pty", "--frobnicate"}, {kTool, "--pty", "--corrupt", "150"},
        {kTool, "--pty", "--bad-checksum", "0"}, {kTool, "/dev/null", "--pty"}, {kTool, "one", "two"}, {kTool},
        {kTool, "--pty", "--spell", "READ"}, {kTool, "--pty", "--spell", "ACK", "--records", "/dev/null"},
        {kTool, "--pty", "--read-delay", "-5"}}) {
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
