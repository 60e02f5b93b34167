/*
 * Serves localClock from the system time, converted by localtime_r.
 */
#include <ctime>

#include "local_time.h"

namespace {

class PosixClock : public LocalClock {
 public:
  LocalTime Now() override {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
  }
};

PosixClock platformFace;

}  // namespace

Seam<LocalClock> localClock(platformFace);
