// A library to preload into a program (LD_PRELOAD) that steps the calendar
// clock back by an hour at every reading, as an administrator or NTP might
// between two readings. The monotonic clock is left alone.

#include <ctime>
#include <dlfcn.h>

namespace {

using ClockGettime = int (*)(clockid_t, timespec*);

constexpr time_t STEP_SECONDS = 3600;

} // namespace

// The parameters are named here as this file uses them, not as the system's
// header names them.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int clock_gettime(clockid_t clock, timespec* reading) {
    static const auto real = reinterpret_cast<ClockGettime>(::dlsym(RTLD_NEXT, "clock_gettime"));
    static time_t steps = 0;
    const int result = real(clock, reading);
    if (result == 0 && clock == CLOCK_REALTIME) {
        reading->tv_sec -= STEP_SECONDS * steps++;
    }
    return result;
}
