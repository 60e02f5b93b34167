/*
 * Makes a raw pseudo-terminal and gives out serial lines on its master side. Create stores both
 * descriptors in the object, the destructor closes them, and each line opened in between runs on a
 * duplicate of the master.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pseudo_terminal.h"
#include "raw_pty.h"
#include "serial_line_posix.h"

std::unique_ptr<PseudoTerminal> PseudoTerminal::Create(std::string& error) {
  RawPty raw;
  if (!OpenRawPty(raw)) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<PseudoTerminal> pty(new PseudoTerminal);
  pty->master_ = raw.master;
  pty->slave_ = raw.slave;
  pty->path_ = raw.slavePath;
  return pty;
}

PseudoTerminal::~PseudoTerminal() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

SerialLineOpener PseudoTerminal::opener() const {
  const int master = master_;
  return [master](const std::string&, const SerialSettings&, SerialLine::Sink sink) -> std::unique_ptr<SerialLine> {
    // With a descriptor of its own, a line can be closed while master_ stays open for the next
    // one. The lambda holds only the number, so the PseudoTerminal must outlive its use.
    const int fd = fcntl(master, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    return AdoptPosixSerialLine(fd, std::move(sink));
  };
}
