#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pseudo_terminal.h"
#include "serial_line_posix.h"

namespace {

void MakeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return;
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
}

}  // namespace

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(std::string& error) {
  std::unique_ptr<PseudoTerminal> pty(new PseudoTerminal);
  pty->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (pty->master_ < 0 || grantpt(pty->master_) != 0 || unlockpt(pty->master_) != 0 ||
      ptsname_r(pty->master_, name, sizeof name) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return nullptr;
  }
  pty->path_ = name;
  // Held open so the master never reads end-of-file while the till is away.
  pty->slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty->slave_ < 0) {
    error = "cannot open " + pty->path_ + ": " + std::strerror(errno);
    return nullptr;
  }
  MakeRaw(pty->slave_);
  MakeRaw(pty->master_);
  return pty;
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

SerialLineOpener PseudoTerminal::opener() const {
  const int master = master_;
  return [master](const std::string&, const SerialSettings&, SerialLine::Sink sink) -> std::unique_ptr<SerialLine> {
    const int fd = fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return AdoptPosixSerialLine(fd, std::move(sink));
  };
}
