#pragma once
// The rate a serial line is set to, as the program on the other side set it.

#include <cstdint>

namespace dtsim {

// Bits per second of the tty behind `fd` (for a pseudo-terminal master, of
// its slave, which is where the collector set it); 0 when it cannot be read.
// Read with TCGETS2, so a rate set the new way (BOTHER) is seen as well.
std::uint32_t LineRate(int fd);

}  // namespace dtsim
