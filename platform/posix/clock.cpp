#include "platform/clock.h"

#include <ctime>

namespace platform {

namespace {

timespec now() {
    timespec reading{};
    // CLOCK_REALTIME always exists, so clock_gettime cannot fail here.
    ::clock_gettime(CLOCK_REALTIME, &reading);
    return reading;
}

} // namespace

ClockReading readClock() {
    const timespec reading = now();
    return ClockReading{static_cast<std::int32_t>(reading.tv_sec),
                        static_cast<std::int16_t>(reading.tv_nsec / 1'000'000)};
}

std::int64_t calendarSecond() {
    return now().tv_sec;
}

} // namespace platform
