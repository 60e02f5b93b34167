#include "pty_pair.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testsupport::Bytes;
using testsupport::PtyPair;

namespace {

// The device under test opens the slave by its path, as a program opens a port.
int OpenLikeAProgram(const PtyPair& pty) { return open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY); }

TEST(PtyPair, CarriesEveryByteValueBothWays) {
  PtyPair pty;
  const int device = OpenLikeAProgram(pty);
  ASSERT_GE(device, 0);

  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(write(device, all.data(), all.size()), 256);
  EXPECT_EQ(pty.ReadCount(256, 2s), all);

  pty.Write(all);
  Bytes got;
  while (got.size() < all.size()) {
    std::uint8_t buf[512];
    const ssize_t n = read(device, buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.insert(got.end(), buf, buf + n);
  }
  EXPECT_EQ(got, all);  // raw: no CR/LF translation, no echo, no signals
  close(device);
}

TEST(PtyPair, MasterSurvivesTheDeviceClosingAndReopening) {
  PtyPair pty;
  int device = OpenLikeAProgram(pty);
  close(device);
  EXPECT_TRUE(pty.ReadFor(50ms).empty());  // no EIO while nobody holds the port

  device = OpenLikeAProgram(pty);
  ASSERT_EQ(write(device, "OK\r", 3), 3);
  EXPECT_EQ(testsupport::ToText(pty.ReadCount(3, 2s)), "OK\r");
  close(device);
}

TEST(PtyPair, ReadStopsAtTheDeadlineWithWhatArrived) {
  PtyPair pty;
  const int device = OpenLikeAProgram(pty);
  ASSERT_EQ(write(device, "AB", 2), 2);
  EXPECT_EQ(testsupport::ToText(pty.ReadCount(10, 200ms)), "AB");
  close(device);
}

}  // namespace
