#pragma once
// The local date and time, read where generated file names and error log
// names need it. A seam, so tests choose the moment.

#include "seam.h"

struct LocalTime {
  int year = 0;    // four digits
  int month = 0;   // 1..12
  int day = 0;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
};

class LocalClock {
 public:
  virtual ~LocalClock() = default;
  virtual LocalTime Now() = 0;
};

// Win32: GetLocalTime. POSIX: localtime_r.
extern Seam<LocalClock> localClock;
