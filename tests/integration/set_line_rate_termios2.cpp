/*
 * Reads a tty's current settings, puts in a plain numeric rate and writes them back, other flags
 * unchanged.
 */
#include "set_line_rate_termios2.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

bool SetLineRateTermios2(int fd, unsigned rate) {
  termios2 t{};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  // The old speed code must be cleared first, or its bits would mix with BOTHER.
  t.c_cflag &= ~CBAUD;
  t.c_cflag |= BOTHER;
  t.c_ispeed = rate;
  t.c_ospeed = rate;
  return ioctl(fd, TCSETS2, &t) == 0;
}
