// fault_relay: a seeded faulty serial line between a program and its device.
// See --help.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "faults.h"
#include "raw_pty.h"
#include "relay_options.h"

namespace {

// A signal handler may safely do little more than set such a flag; the relay loop tests it on each
// pass.
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

// The steady clock never jumps, so setting the system time cannot stretch or skip a pause. Only
// the log stamps use the wall clock.
std::int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One line of output after the local time to the millisecond, as the
// simulators stamp theirs, so the logs interleave.
void Log(const std::string& line) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%H:%M:%S", std::localtime(&seconds));
  std::printf("%s.%03d %s\n", stamp, static_cast<int>(ms), line.c_str());
  // Flushed per line, so a reader on a pipe sees each event at once.
  std::fflush(stdout);
}

std::string Hex(const std::uint8_t* data, std::size_t count) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i > 0 ? " %02X" : "%02X", data[i]);
    text += byte;
  }
  return text;
}

speed_t Speed(std::uint32_t baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // Covers 1200 itself and each rate without a case above.
    default: return B1200;
  }
}

// Writes it all; the other side reads as it comes, so a full buffer is brief.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // Both descriptors are non-blocking, so a write may take only part of the bytes or fail with
    // EAGAIN. The loop then waits up to 100 ms for room and goes on from done; any other error
    // returns false with errno left for the caller's log.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

// Bytes read from fd pass through line and are written to the other Side's fd.
struct Side {
  const char* name;  // of the direction it reads: "prog>dev" or "dev>prog"
  int fd;
  FaultLine line;    // what it read, on its way to the other side
};

}  // namespace

int main(int argc, char** argv) {
  const std::string program = "fault_relay";
  const ParsedRelayOptions parsed = ParseRelayOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.help) {
    std::fputs(RelayHelpText(program).c_str(), stdout);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s: %s (see --help)\n", program.c_str(), parsed.error.c_str());
    return 2;
  }
  RelayOptions o = parsed.options;
  // Two 32-bit draws fill the 64-bit seed. It is logged below, so a run with a random seed can be
  // replayed too.
  if (!o.seedGiven) o.seed = (std::uint64_t{std::random_device{}()} << 32) ^ std::random_device{}();

  // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps the
  // open from waiting for a carrier and the later reads from stalling the other direction.
  const int device = open(o.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (device < 0) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", program.c_str(), o.device.c_str(), std::strerror(errno));
    return 2;
  }
  termios t{};
  // Fails when the device is not a tty, which is then relayed with no settings changed.
  if (tcgetattr(device, &t) == 0) {
    cfmakeraw(&t);
    cfsetspeed(&t, Speed(o.baud));
    tcsetattr(device, TCSANOW, &t);
  }
  RawPty pty;
  if (!OpenRawPty(pty)) {
    std::fprintf(stderr, "%s: cannot make a pseudo-terminal: %s\n", program.c_str(), std::strerror(errno));
    return 2;
  }
  fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  // The path must stay the first line of output, since programs are pointed at it; the Log call
  // that follows flushes both lines.
  std::printf("%s\n", pty.slavePath.c_str());
  Log("seed " + std::to_string(o.seed) + " " + DescribeRates(o.rates) + ", relaying " + pty.slavePath + " <-> " +
      o.device);

  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  // With SIGPIPE ignored, a write to a closed peer fails with an errno instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  // The order must match fds in the poll below, because the read loop uses one index for both.
  Side sides[2] = {{"prog>dev", pty.master, FaultLine(o.seed, o.rates, Direction::toDevice)},
                   {"dev>prog", device, FaultLine(o.seed, o.rates, Direction::toProgram)}};
  Side& fromProgram = sides[0];
  Side& fromDevice = sides[1];
  bool deviceGone = false;
  std::string hangup;  // why the line goes, once it must

  while (!stopRequested && hangup.empty()) {
    const std::int64_t now = NowMs();
    // Give out what is due, each side to the other.
    for (Side& from : sides) {
      const int to = &from == &fromProgram ? device : pty.master;
      // Tested before Due: bytes ahead of a cut go out in one pass, and the cut is seen in the
      // next, which comes without delay because a cut already due makes the timeout 0.
      if (from.line.CutNow(now)) {
        hangup = std::string(from.name) + " cut";
        break;
      }
      for (auto bytes = from.line.Due(now); !bytes.empty(); bytes = from.line.Due(now)) {
        // Still fetches the next burst, so bytes for a lost device are thrown away and the queue
        // empties.
        if (to == device && deviceGone) continue;
        if (!WriteAll(to, bytes)) {
          Log(std::string(from.name) + " write failed: " + std::strerror(errno));
          if (to == device) deviceGone = true;
          continue;
        }
        Log(std::string(from.name) + " tx " + Hex(bytes.data(), bytes.size()));
      }
    }
    if (!hangup.empty()) break;
    // Waits until the program has been given all that the device sent before it went, delayed
    // bytes included.
    if (deviceGone && fromDevice.line.Empty()) {
      hangup = "the device went away";
      break;
    }

    // Shortened below to the nearest due time: a byte due in 30 ms gives 30, an overdue one 0.
    int timeout = 100;  // also how soon a stop request is seen
    for (const Side& s : sides)
      if (s.line.NextDue() >= 0) timeout = static_cast<int>(std::min<std::int64_t>(timeout, std::max<std::int64_t>(0, s.line.NextDue() - now)));
    pollfd fds[2] = {{pty.master, POLLIN, 0}, {device, static_cast<short>(deviceGone ? 0 : POLLIN), 0}};
    // A signal makes poll fail with EINTR; going back to the loop condition lets a stop request
    // take effect.
    if (poll(fds, 2, timeout) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      Side& s = sides[i];
      std::uint8_t buffer[4096];
      const ssize_t n = read(s.fd, buffer, sizeof buffer);
      if (n > 0) {
        // Read afresh, because poll may have slept since now was taken and pauses count from the
        // arrival.
        const std::int64_t at = NowMs();
        Log(std::string(s.name) + " rx " + Hex(buffer, static_cast<std::size_t>(n)));
        for (const auto& fault : s.line.Take(buffer, static_cast<std::size_t>(n), at)) Log(std::string(s.name) + " fault " + fault);
      } else if (i == 1 && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
        // EAGAIN and EINTR only mean nothing could be read yet, so they do not count as the device
        // leaving.
        deviceGone = true;  // the simulator ended or its line went
        Log("the device went away");
      }
    }
  }
  // Both sides go at once, as when an adapter is pulled out.
  if (!hangup.empty()) Log("hanging up: " + hangup);
  close(device);
  CloseRawPty(pty);
  return 0;
}
