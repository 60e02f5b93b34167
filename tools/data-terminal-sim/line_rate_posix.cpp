// The rate of a tty as the program on the other side set it. Apart from the
// rest of the POSIX face: the kernel's own termios2 and <termios.h> do not
// go together in one file.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "device_line.h"

namespace dtsim {

std::uint32_t LineRate(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace dtsim
