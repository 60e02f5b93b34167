/*
 * Supplies the system clock as one shared object, built at the first call.
 */
#include <windows.h>

#include "clock.h"

namespace {
class TickClock final : public Clock {
 public:
  std::uint32_t Now() override { return GetTickCount(); }
  void Pause(std::uint32_t ms) override { Sleep(ms); }
};
}  // namespace

Clock& SystemClock() {
  static TickClock clock;
  return clock;
}
