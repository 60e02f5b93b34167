/*
 * Drives tickClock from the system's tick count, which typically advances in steps of 10 to 16 ms.
 */
#include <windows.h>

#include "clock.h"

namespace {

class Win32TickClock : public TickClock {
 public:
  std::uint32_t Now() override { return GetTickCount(); }
  void Pause(std::uint32_t ms) override { Sleep(ms); }
};

Win32TickClock platformFace;

}  // namespace

Seam<TickClock> tickClock(platformFace);
