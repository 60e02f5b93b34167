// The POSIX face of the serial line: termios settings, a reader thread that
// polls the device and a wake-up pipe, non-blocking writes bounded in time. A
// device that stays hung up for a second is gone (the sink is told).

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "serial_line_posix.h"

namespace {

constexpr int kWriteTimeoutMs = 2000;
constexpr int kHangupPauseMs = 50;
constexpr auto kLostAfter = std::chrono::seconds(1);  // of hang-up, before the device counts as gone

speed_t SpeedOf(std::int32_t baud, bool& known) {
  known = true;
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: known = false; return B9600;
  }
}

// Rates without a POSIX constant (14400, 56000, 128000, 256000, most custom
// rates) keep the device's current rate.
void Configure(int fd, const SerialSettings& s) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  bool known = false;
  const speed_t speed = SpeedOf(s.baudRate, known);
  if (known) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  }
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (s.parity) {
    case TParityBits::prNone: break;
    case TParityBits::prOdd: t.c_cflag |= PARENB | PARODD; break;
    case TParityBits::prEven: t.c_cflag |= PARENB; break;
    case TParityBits::prMark: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case TParityBits::prSpace: t.c_cflag |= PARENB | CMSPAR; break;
  }
  if (s.parity != TParityBits::prNone && s.parityCheck) t.c_iflag |= INPCK;
  // POSIX has no 1.5 stop bits; the nearest is two.
  if (s.stopBits != TStopBits::sbOneStopBit) t.c_cflag |= CSTOPB;
  if (s.controlRts == TRTSFlowControl::rtsHandshake || s.outCtsFlow) t.c_cflag |= CRTSCTS;
  if (s.xonXoffOut) t.c_iflag |= IXON;
  if (s.xonXoffIn) t.c_iflag |= IXOFF;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // A setting the device refuses is one it does not do; the line still works.
  tcsetattr(fd, TCSANOW, &t);
}

class PosixSerialLine : public SerialLine {
 public:
  PosixSerialLine(int fd, Sink sink) : fd_(fd), sink_(std::move(sink)) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) == 0) reader_ = std::thread([this] { ReadLoop(); });
  }

  ~PosixSerialLine() override {
    if (reader_.joinable()) {
      const char byte = 1;
      [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
      reader_.join();
    }
    for (int fd : wake_)
      if (fd >= 0) close(fd);
    close(fd_);
  }

  bool started() const { return reader_.joinable(); }

  std::size_t Write(const std::uint8_t* data, std::size_t count) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = write(fd_, data + done, count - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) break;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
    return done;
  }

 private:
  void ReadLoop() {
    std::uint8_t buffer[4096];
    std::chrono::steady_clock::time_point hungUpSince{};  // the epoch while the device answers
    for (;;) {
      pollfd p[2] = {{wake_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[0].revents != 0) return;
      if (p[1].revents == 0) continue;
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        hungUpSince = {};
        sink_(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        // Hung up (a pty whose other side is closed): wait a little for it to
        // come back rather than spin, and give up on it after kLostAfter.
        const auto now = std::chrono::steady_clock::now();
        if (hungUpSince == std::chrono::steady_clock::time_point{}) hungUpSince = now;
        if (now - hungUpSince >= kLostAfter) {
          sink_(nullptr, 0);
          return;
        }
        pollfd w{wake_[0], POLLIN, 0};
        if (poll(&w, 1, kHangupPauseMs) > 0) return;
      }
    }
  }

  int fd_;
  Sink sink_;
  int wake_[2] = {-1, -1};
  std::thread reader_;
};

std::unique_ptr<SerialLine> Start(int fd, SerialLine::Sink sink) {
  auto line = std::make_unique<PosixSerialLine>(fd, std::move(sink));
  if (!line->started()) return nullptr;
  return line;
}

}  // namespace

std::unique_ptr<SerialLine> AdoptPosixSerialLine(int fd, SerialLine::Sink sink) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  return Start(fd, std::move(sink));
}

std::unique_ptr<SerialLine> OpenPlatformSerialLine(const std::string& port, const SerialSettings& settings,
                                                   SerialLine::Sink sink) {
  const int fd = open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  termios probe{};
  if (tcgetattr(fd, &probe) != 0) {  // not a serial device
    close(fd);
    return nullptr;
  }
  Configure(fd, settings);
  return Start(fd, std::move(sink));
}
