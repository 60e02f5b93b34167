#pragma once
// Sets a tty's rate the new way (termios2 with BOTHER), as some programs and
// drivers do, so tests can show the rate is still read correctly.
bool SetLineRateTermios2(int fd, unsigned rate);
