/*
 * Serves localClock from GetLocalTime, whose SYSTEMTIME already has the full year and months from
 * 1.
 */
#include <windows.h>

#include "local_time.h"

namespace {

class Win32Clock : public LocalClock {
 public:
  LocalTime Now() override {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  }
};

Win32Clock platformFace;

}  // namespace

Seam<LocalClock> localClock(platformFace);
