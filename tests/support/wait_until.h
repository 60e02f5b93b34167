#pragma once
// Waiting for a condition in the end-to-end tests: what a program shows
// changes on its own time, so a test polls for it rather than sleeping a
// fixed while.

#include <chrono>
#include <thread>

namespace testsupport {

// Asks `condition` every `period` until it holds or `limit` has passed;
// true when it held.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds period = std::chrono::milliseconds(200)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(period);
  }
}

}  // namespace testsupport
