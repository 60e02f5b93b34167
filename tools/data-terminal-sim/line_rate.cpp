#include "line_rate.h"

// The kernel's own termios2: <termios.h> must not be included here.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace dtsim {

std::uint32_t LineRate(int fd) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return 0;
  return t.c_ospeed;
}

}  // namespace dtsim
