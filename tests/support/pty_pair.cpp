#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testsupport {

namespace {

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
  slave_path_ = name;
  slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open " + slave_path_);
  MakeRaw(slave_);
  MakeRaw(master_);
}

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

void PtyPair::Write(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw std::runtime_error(std::string("pty write failed: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

void PtyPair::Write(const std::string& text) { Write(ToBytes(text)); }

Bytes PtyPair::ReadUntil(const std::function<bool(const Bytes&)>& done, std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  Bytes got;
  while (!done(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{master_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    std::uint8_t buf[4096];
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) got.insert(got.end(), buf, buf + n);
    else if (n < 0 && errno != EINTR && errno != EAGAIN) break;
  }
  return got;
}

Bytes PtyPair::ReadCount(std::size_t count, std::chrono::milliseconds timeout) {
  return ReadUntil([count](const Bytes& b) { return b.size() >= count; }, timeout);
}

Bytes PtyPair::ReadFor(std::chrono::milliseconds window) {
  return ReadUntil([](const Bytes&) { return false; }, window);
}

std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace testsupport
