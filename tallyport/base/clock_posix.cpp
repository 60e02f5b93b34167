/*
 * Drives tickClock from a clock that never runs backwards.
 */
#include <chrono>
#include <thread>

#include "clock.h"

namespace {

class SteadyTickClock : public TickClock {
 public:
  std::uint32_t Now() override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits: the count wraps after about 49.7 days, so measure intervals
    // by unsigned subtraction.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  void Pause(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

SteadyTickClock platformFace;

}  // namespace

Seam<TickClock> tickClock(platformFace);
