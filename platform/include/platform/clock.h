#pragma once

#include <cstdint>

namespace platform {

// One reading of the monotonic clock, which no one can set, so that the time
// between two readings is the time that passed even when the calendar clock
// is stepped meanwhile: whole seconds from an arbitrary start (such as boot)
// and the milliseconds within that second (0 to 999), truncated.
struct ClockReading {
    std::int32_t seconds = 0;
    std::int16_t milliseconds = 0;
};

// The standard library's steady clock.
[[nodiscard]] ClockReading readClock();
// The calendar clock's second since the epoch (the one that seeds the
// generators); it may jump when the clock is set.
[[nodiscard]] std::int64_t calendarSecond();

// (later.seconds - earlier.seconds) * 1000 + (later.milliseconds -
// earlier.milliseconds), computed modulo 2^32 and read as signed, so that a
// clock that jumps back gives a negative figure rather than undefined behaviour.
[[nodiscard]] constexpr std::int32_t elapsedMilliseconds(ClockReading earlier, ClockReading later) {
    const auto seconds =
        static_cast<std::uint32_t>(later.seconds) - static_cast<std::uint32_t>(earlier.seconds);
    const auto milliseconds = static_cast<std::uint32_t>(later.milliseconds - earlier.milliseconds);
    return static_cast<std::int32_t>(seconds * 1000U + milliseconds);
}

} // namespace platform
