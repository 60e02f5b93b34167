/*
 * Builds a raw pseudo-terminal pair one step at a time; a failed open or setup call ends in
 * CloseRawPty, which relies on -1 marking a descriptor that is not open.
 */
#include "raw_pty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

bool OpenRawPty(RawPty& pty) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  // The slave can be opened only after grantpt and unlockpt, so the order matters.
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0 ||
      ptsname_r(pty.master, name, sizeof name) != 0) {
    CloseRawPty(pty);
    return false;
  }
  pty.slavePath = name;
  pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) {
    CloseRawPty(pty);
    return false;
  }
  MakeRaw(pty.slave);
  MakeRaw(pty.master);
  return true;
}

void CloseRawPty(RawPty& pty) {
  const int error = errno;  // what made an open fail stays readable
  if (pty.slave >= 0) close(pty.slave);
  if (pty.master >= 0) close(pty.master);
  // With both at -1, a second call closes nothing, even if the numbers were reused.
  pty.slave = pty.master = -1;
  errno = error;
}
