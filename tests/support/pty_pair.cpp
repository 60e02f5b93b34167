/*
 * Gives a test the master end of a pseudo-terminal, opened in the constructor and closed in the
 * destructor. The text and count variants funnel into one Write loop and one ReadUntil loop, which
 * both work on the master descriptor and block the calling thread.
 */
#include "pty_pair.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testsupport {

PtyPair::PtyPair() {
  if (!OpenRawPty(pty_))
    throw std::runtime_error(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
}

PtyPair::~PtyPair() { CloseRawPty(pty_); }

void PtyPair::Write(const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The kernel may accept only part of the bytes, so `done` moves on by what was taken and the
    // rest is offered again.
    ssize_t n = ::write(pty_.master, bytes.data() + done, bytes.size() - done);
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
  // Fixed once, so bytes that trickle in cannot stretch the wait beyond `timeout`.
  const auto deadline = Clock::now() + timeout;
  Bytes got;
  // Tested before the first poll, so ReadCount(0) returns at once without reading.
  while (!done(got)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{pty_.master, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    std::uint8_t buf[4096];
    ssize_t n = ::read(pty_.master, buf, sizeof buf);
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
