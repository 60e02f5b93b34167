// Port access over real pseudo-terminals with the data terminal simulator on
// the other side: a COM number leads to the device, the line gets the
// interface's settings, and an IR cradle that answers only at 57600 bps is
// found and switched to the configured rate.

#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "run_state.h"
#include "clock.h"
#include "collection_fakes.h"
#include "errors.h"
#include "device_line.h"
#include "port_access.h"
#include "process.h"
#include "pty_pair.h"
#include "serial_device_posix.h"
#include "serve.h"

namespace fs = std::filesystem;
using testsupport::PtyPair;

namespace {

class PortAccessOverPty : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testsupport::MakeTempDir("tp-com");
    SetSerialDeviceFolder(folder_);
  }
  void TearDown() override {
    port = PortState{};
    SetSerialDeviceFolder("");
    fs::remove_all(folder_);
  }

  // Makes COM `n` lead to the pty's device.
  void Attach(int n, const PtyPair& pty) { fs::create_symlink(pty.slave_path(), folder_ + "/com" + std::to_string(n)); }

  std::string ReplyOf(const std::string& text) {
    std::uint8_t reply[kReplySize + 1] = {};
    if (!SendCommand(*port.device, reinterpret_cast<const std::uint8_t*>(text.data()),
                     static_cast<std::uint32_t>(text.size()), 100))
      return "(no reply)";
    tickClock->Pause(100);  // the answer's time, as the set-ups give it
    if (!ReadReply(*port.device, 100, reply)) return "(no reply)";
    return reinterpret_cast<char*>(reply);
  }

  std::string folder_;
  CollectorSettings settings;
  PortState port;  // the run's
};

TEST_F(PortAccessOverPty, OpensTheNumberedPortWithTheSettingsOfItsInterface) {
  PtyPair pty;
  dtsim::SimulatorThread sim(pty.master_fd(), {{'h', 'i'}});
  Attach(5, pty);
  settings.comPort = 5;
  settings.baudIndex = 1;
  ASSERT_EQ(OpenPort(port, settings), 1);

  termios t{};
  ASSERT_EQ(tcgetattr(pty.slave_fd(), &t), 0);
  EXPECT_EQ(dtsim::LineRate(pty.master_fd()), 57600u);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & IXON, 0u);

  // The record's zero sequence byte ends the reply string.
  EXPECT_EQ(ReplyOf("READ\r"), "ACK\r");
}

TEST_F(PortAccessOverPty, AbsentAndBusyPortsAreToldApart) {
  testsupport::FakeRegistry registry;
  settings.comPort = 6;
  EXPECT_EQ(OpenPort(port, settings), errors::kPortAbsent);

  PtyPair pty;
  Attach(6, pty);
  auto holder = serialPorts->Open("\\\\.\\COM6");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(OpenPort(port, settings), errors::kPortAbsent) << "busy, but the system does not list it";
  testsupport::ListSerialPorts(registry, {"COM6"});
  EXPECT_EQ(OpenPort(port, settings), errors::kOpenPort);
  holder.reset();
  EXPECT_EQ(OpenPort(port, settings), 1);
}

TEST_F(PortAccessOverPty, CradleAnsweringOnlyAt57600IsFoundAndSwitchedToTheConfiguredRate) {
  PtyPair pty;
  dtsim::SimulatorThread sim(pty.master_fd(), {{'h', 'i'}}, {}, 57600u);
  Attach(7, pty);
  settings.comPort = 7;
  settings.interfaceType = InterfaceType::CradleIr;
  settings.baudIndex = 0;  // 115200
  ASSERT_EQ(testsupport::OpenPortStepping(port, settings), 1);

  std::vector<std::pair<std::uint32_t, std::uint8_t>> heard;  // rate, byte
  for (const dtsim::CradleEvent& e : sim.CradleEvents()) heard.emplace_back(e.lineRate, e.byte);
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> expected = {
      {9600, 0x0F}, {115200, 0x0F}, {38400, 0x0F}, {57600, 0x0F}, {57600, 0x07}, {57600, '6'}, {57600, 'Q'}};
  EXPECT_EQ(heard, expected);
  EXPECT_EQ(dtsim::LineRate(pty.master_fd()), 115200u);
  EXPECT_EQ(sim.simulator().Inspect([](const dtsim::DataTerminal&, const dtsim::IrCradle* c) { return c->rate(); }),
            115200u);
  // Data now passes at the new rate.
  EXPECT_EQ(ReplyOf("READ\r"), "ACK\r");
}

}  // namespace
