// The POSIX face of the served line: a file descriptor, waited on with poll.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "device_line.h"
#include "raw_pty.h"

namespace dtsim {

namespace {

struct RateCode {
  std::uint32_t rate;
  speed_t code;
};
// SetLineRate knows only these rates and returns false for others, such as 4800.
constexpr RateCode kRates[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

}  // namespace

int ReadDevice(int fd, std::uint8_t* buffer, std::size_t size, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, waitMs);
  // A signal that interrupts the wait is treated as "nothing came", not as a failed device.
  if (r < 0 && errno != EINTR) return -1;
  if (r <= 0) return 0;
  const ssize_t n = ::read(fd, buffer, size);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (n <= 0) {
    // A pseudo-terminal whose other side is closed reads EIO until the
    // program opens its port again.
    usleep(20000);
    return 0;
  }
  return static_cast<int>(n);
}

bool WriteDevice(int fd, const std::uint8_t* data, std::size_t count) {
  // A write may take only part of the data: if 4 of 10 bytes go out, done becomes 4 and the next
  // call offers the remaining 6 from data + 4.
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd, data + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // Waits up to 50 ms for room instead of spinning, then tries again. The number of tries has
      // no limit.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 50);
    } else {
      return false;
    }
  }
  return true;
}

bool SetLineRate(int fd, std::uint32_t rate) {
  termios t{};
  // The current settings are read first so that only the two speeds change.
  if (tcgetattr(fd, &t) != 0) return false;
  for (const RateCode& r : kRates) {
    if (r.rate == rate) {
      cfsetispeed(&t, r.code);
      cfsetospeed(&t, r.code);
      return tcsetattr(fd, TCSANOW, &t) == 0;
    }
  }
  return false;
}

std::unique_ptr<ServedDevice> ServedDevice::Open(const std::string& name, std::uint32_t rate, std::string& error) {
  // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_CLOEXEC keeps
  // it out of programs started later.
  const int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    // Raw mode turns off echo, line editing and character translation, so bytes pass unchanged.
    // SetLineRate reads the settings back and so preserves it.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  SetLineRate(fd, rate);
  std::unique_ptr<ServedDevice> device(new ServedDevice);
  device->handle_ = fd;
  device->name_ = name;
  return device;
}

std::unique_ptr<ServedDevice> ServedDevice::MakePseudoTerminal(std::string& error) {
  RawPty pty;
  if (!OpenRawPty(pty)) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<ServedDevice> device(new ServedDevice);
  // The object now holds both descriptors, and its destructor closes them.
  device->handle_ = pty.master;
  device->ptySlave_ = pty.slave;
  device->name_ = pty.slavePath;
  device->pseudoTerminal_ = true;
  return device;
}

ServedDevice::~ServedDevice() {
  // A device opened by name has no second descriptor and keeps -1 here.
  if (ptySlave_ >= 0) close(ptySlave_);
  if (handle_ >= 0) close(handle_);
}

}  // namespace dtsim
