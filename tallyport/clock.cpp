/*
 * Routes ticks and pauses to the clock that UseClock installed, else to the system's.
 */
#include "clock.h"

#include <atomic>

namespace {
std::atomic<Clock*> activeClock{nullptr};

Clock& Active() {
  // Loaded once, so the null test and the use see the same pointer.
  Clock* c = activeClock.load();
  return c ? *c : SystemClock();
}
}  // namespace

std::uint32_t TickCount() { return Active().Now(); }
void Pause(std::uint32_t ms) { Active().Pause(ms); }
void UseClock(Clock* clock) { activeClock = clock; }
