#pragma once
// POSIX only: a serial line over a descriptor that is already open, such as
// the master side of a pseudo-terminal the caller made. The line takes
// ownership of `fd` and leaves its terminal settings as they are.

#include "serial_line.h"

std::unique_ptr<SerialLine> AdoptPosixSerialLine(int fd, SerialLine::Sink sink);
