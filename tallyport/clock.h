#pragma once
// Milliseconds and pauses for the collector. Behind one interface so the
// exchange and the port logic run on virtual time in tests: a one-second
// time-out is then tested in microseconds.

#include <cstdint>

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t Now() = 0;  // milliseconds, wrapping like GetTickCount
  virtual void Pause(std::uint32_t ms) = 0;
};

// The system's clock (GetTickCount and Sleep on Windows).
Clock& SystemClock();

// What the collector reads: the system clock unless a test put another in.
std::uint32_t TickCount();
void Pause(std::uint32_t ms);
void UseClock(Clock* clock);  // nullptr: the system clock again
