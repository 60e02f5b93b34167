#pragma once
// How a collection run ended. The receive window records it in the
// program's context at the end of every run; start-up turns the last one
// into the program's exit code once the last window has closed. Every way a
// run ends passes through here, so an error code that ends a run gives the
// program's exit code by itself.

#include <cstdint>

struct RunEnding {
  enum Kind : std::uint8_t {
    None,       // no run has ended
    Completed,  // the terminal said "OVER\r"
    Aborted,    // the user stopped the run (Abort, the close box)
    Failed,     // an error ended the run
  };
  Kind kind = None;
  std::int32_t code = 0;  // Failed: the negative error code
  bool operator==(const RunEnding&) const = default;
};
