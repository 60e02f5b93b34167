#pragma once
// A pseudo-terminal to serve in place of a serial device: the program under
// test opens `slavePath` as its port. The slave side is held open here as
// well, so the master never reads end-of-file while that program closes and
// reopens its side. Both sides are raw and close-on-exec. POSIX only.

#include <string>

struct RawPty {
  int master = -1;
  int slave = -1;
  std::string slavePath;
};

// False, with errno set and nothing left open, when no pseudo-terminal can
// be made.
bool OpenRawPty(RawPty& pty);
void CloseRawPty(RawPty& pty);
