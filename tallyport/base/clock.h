#pragma once
// Milliseconds and pauses for the collection run and the port logic. A seam,
// so they run on virtual time in tests: a one-second time-out is then tested
// in microseconds.

#include <cstdint>

#include "seam.h"

class TickClock {
 public:
  virtual ~TickClock() = default;
  virtual std::uint32_t Now() = 0;  // milliseconds, wrapping like GetTickCount
  virtual void Pause(std::uint32_t ms) = 0;
};

// Win32: GetTickCount and Sleep. POSIX: the steady clock.
extern Seam<TickClock> tickClock;
