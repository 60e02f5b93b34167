// A tty or pseudo-terminal standing in for a COM port, so the port logic and
// the receiver run over real devices in the Linux tests. Reads poll the
// descriptor and follow the documented Windows meaning of the time-outs
// (ReadMode::Documented); a pseudo-terminal has no modem lines, so a failed
// DTR or RTS request is ignored, as a driver without them would.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <mutex>

#include "clock.h"
#include "serial_device.h"
#include "serial_device_posix.h"

namespace {

std::string deviceFolder;

struct RateCode {
  std::uint32_t rate;
  speed_t code;
};
constexpr RateCode kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                               {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                               {230400, B230400}, {460800, B460800}, {921600, B921600}};

std::uint32_t RateOf(speed_t code) {
  for (const RateCode& r : kRates)
    if (r.code == code) return r.rate;
  return 0;
}

bool CodeOf(std::uint32_t rate, speed_t& code) {
  for (const RateCode& r : kRates)
    if (r.rate == rate) {
      code = r.code;
      return true;
    }
  return false;
}

class TtyPort final : public SerialDevice {
 public:
  explicit TtyPort(int fd) : fd_(fd) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    int lines = 0;
    const bool known = ioctl(fd_, TIOCMGET, &lines) == 0;
    dtrControl_ = !known || (lines & TIOCM_DTR) ? kControlEnable : kControlDisable;
    rtsControl_ = !known || (lines & TIOCM_RTS) ? kControlEnable : kControlDisable;
  }

  ~TtyPort() override {
    for (int fd : {wake_[0], wake_[1], fd_})
      if (fd >= 0) close(fd);
  }

  bool ReadSettings(LineSettings& s) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    s.baudRate = RateOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
      case CS5:
        s.byteSize = 5;
        break;
      case CS6:
        s.byteSize = 6;
        break;
      case CS7:
        s.byteSize = 7;
        break;
      default:
        s.byteSize = 8;
        break;
    }
    s.parity = (t.c_cflag & PARENB) ? ((t.c_cflag & PARODD) ? 1 : 2) : kNoParity;
    s.stopBits = (t.c_cflag & CSTOPB) ? 2 : kOneStopBit;
    s.outxCtsFlow = (t.c_cflag & CRTSCTS) != 0;
    s.outX = (t.c_iflag & IXON) != 0;
    s.dtrControl = dtrControl_;
    s.rtsControl = rtsControl_;
    s.abortOnError = abortOnError_;
    return true;
  }

  bool WriteSettings(const LineSettings& s) override {
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    speed_t code;
    if (CodeOf(s.baudRate, code)) {
      cfsetispeed(&t, code);
      cfsetospeed(&t, code);
    }
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= s.byteSize == 5 ? CS5 : s.byteSize == 6 ? CS6 : s.byteSize == 7 ? CS7 : CS8;
    if (s.parity == 1) t.c_cflag |= PARENB | PARODD;
    if (s.parity == 2) t.c_cflag |= PARENB;
    if (s.stopBits == 2) t.c_cflag |= CSTOPB;
    if (s.outxCtsFlow) t.c_cflag |= CRTSCTS;
    if (s.outX) t.c_iflag |= IXON;
    else t.c_iflag &= ~IXON;
    const bool set = tcsetattr(fd_, TCSANOW, &t) == 0;
    SetLine(TIOCM_DTR, s.dtrControl);
    SetLine(TIOCM_RTS, s.rtsControl);
    dtrControl_ = s.dtrControl;
    rtsControl_ = s.rtsControl;
    abortOnError_ = s.abortOnError;
    return set;
  }

  bool SetTimeouts(const PortTimeouts& t) override {
    timeouts_ = t;
    return true;
  }

  bool SetBufferSizes(std::uint32_t, std::uint32_t) override { return true; }

  bool Purge(unsigned flags) override {
    const bool in = flags & (kPurgeRxAbort | kPurgeRxClear);
    const bool out = flags & (kPurgeTxAbort | kPurgeTxClear);
    if (!in && !out) return true;
    return tcflush(fd_, in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH) == 0;
  }

  bool IsCharacterDevice() override {
    struct stat st {};
    return fstat(fd_, &st) == 0 && S_ISCHR(st.st_mode);
  }

  bool CreateEvents() override { return true; }
  void CloseEvents() override {}

  Transfer Write(const std::uint8_t* bytes, std::uint32_t count, std::uint32_t deadlineMs) override {
    const std::uint32_t start = tickClock->Now();
    std::uint32_t done = 0;
    Transfer result{Transfer::Done, count};
    while (done < count) {
      const ssize_t n = ::write(fd_, bytes + done, count - done);
      if (n > 0) {
        done += static_cast<std::uint32_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        const std::uint32_t elapsed = tickClock->Now() - start;
        if (elapsed >= deadlineMs) {
          result = {Transfer::Late, done};
          break;
        }
        if (!WaitFor(POLLOUT, deadlineMs - elapsed)) return {Transfer::Failed, done};
        continue;
      }
      return {Transfer::Failed, done};
    }
    {
      std::lock_guard<std::mutex> lock(writeMutex_);
      writeSignalled_ = true;
    }
    writeDone_.notify_all();
    return result;
  }

  // Polls the descriptor: returns as soon as bytes are there, or when the
  // time-outs (or the deadline, if sooner) say a silent read ends.
  Transfer Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t deadlineMs) override {
    // How long Windows would wait for the first byte with these time-outs:
    // with an interval of MAXDWORD, the constant alone (none with MAXDWORD,
    // 0, 0; up to C with MAXDWORD, MAXDWORD, C); otherwise the total time-out.
    const PortTimeouts& t = timeouts_;
    std::uint64_t wait = t.readConstant;
    if (t.readInterval != kMaxDword) wait += std::uint64_t{t.readMultiplier} * size;
    const bool capped = wait > deadlineMs;
    if (capped) wait = deadlineMs;
    if (!WaitFor(POLLIN, static_cast<std::uint32_t>(wait))) return {Transfer::Failed, 0};
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0) return {Transfer::Done, static_cast<std::uint32_t>(n)};
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return {capped ? Transfer::Late : Transfer::Done, 0};
    return {Transfer::Failed, 0};
  }

  bool WaitWriteCompleted(std::uint32_t ms) override {
    std::unique_lock<std::mutex> lock(writeMutex_);
    if (!writeDone_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return writeSignalled_; })) return false;
    writeSignalled_ = false;
    return true;
  }

  void CancelTransfers() override {
    cancelled_ = true;
    if (wake_[1] >= 0 && ::write(wake_[1], "x", 1) < 0) {
      // the pipe is full: a wake-up is already waiting
    }
  }

 private:
  // Waits until the device is ready for `events` or `ms` passed; false when
  // the transfers were cancelled.
  bool WaitFor(short events, std::uint32_t ms) {
    pollfd p[2] = {{fd_, events, 0}, {wake_[0], POLLIN, 0}};
    while (::poll(p, wake_[0] >= 0 ? 2 : 1, static_cast<int>(std::min<std::uint32_t>(ms, 60000))) < 0 &&
           errno == EINTR) {
    }
    return !cancelled_;
  }

  void SetLine(int line, std::uint8_t control) {
    if (control == kControlEnable) ioctl(fd_, TIOCMBIS, &line);
    else if (control == kControlDisable) ioctl(fd_, TIOCMBIC, &line);
  }

  int fd_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> cancelled_{false};
  PortTimeouts timeouts_{};
  std::uint8_t dtrControl_;
  std::uint8_t rtsControl_;
  bool abortOnError_ = false;
  std::mutex writeMutex_;
  std::condition_variable writeDone_;
  bool writeSignalled_ = false;
};

// "\\.\COM3" → <folder>/com3; any name as it is when no folder is set.
std::string PathOf(const std::string& name) {
  if (deviceFolder.empty()) return name;
  std::string base = name.rfind("\\\\.\\", 0) == 0 ? name.substr(4) : name;
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) { return std::tolower(c); });
  return deviceFolder + "/" + base;
}

class Ttys : public SerialPorts {
 public:
  std::unique_ptr<SerialDevice> Open(const std::string& name) override {
    const int fd = open(PathOf(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Unshared, like a COM port: a second opener is refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      return nullptr;
    }
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
      const speed_t speed = cfgetospeed(&t);
      cfmakeraw(&t);
      cfsetispeed(&t, speed);
      cfsetospeed(&t, speed);
      tcsetattr(fd, TCSANOW, &t);
    }
    return std::make_unique<TtyPort>(fd);
  }

  ReadMode ReadModeHere() override { return ReadMode::Documented; }
};

Ttys platformFace;

}  // namespace

Seam<SerialPorts> serialPorts(platformFace);

void SetSerialDeviceFolder(const std::string& folder) { deviceFolder = folder; }
