/*
 * Ends the running generator's process group and then the driver on SIGINT, SIGTERM or SIGHUP, and
 * lets callers block those signals around work that must finish. The handler reads only the pid
 * from setRunningGenerator; a signal arriving while held runs it on release.
 */
#include "platform/signals.h"

#include "platform/posix/signals.h"

#include <algorithm>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// 0 means none; volatile sig_atomic_t keeps the handler's read whole.
volatile std::sig_atomic_t runningGenerator = 0;

sigset_t terminationSignals() {
    sigset_t set;
    ::sigemptyset(&set);
    for (const int signal : TERMINATION_SIGNALS) {
        ::sigaddset(&set, signal);
    }
    return set;
}

// Async-signal-safe only: kill, waitpid, sigaction, sigprocmask, raise.
extern "C" void endGeneratorAndDie(int signal) {
    const auto generator = static_cast<pid_t>(runningGenerator);
    // The pid doubles as its process group id, since runFound spawns it into a new group of its
    // own.
    if (generator > 0) {
        // The whole process group: a generator that is a script takes the
        // programs it started along with it.
        ::kill(-generator, SIGKILL);
        // Reaped so that no exited child is left unwaited.
        while (::waitpid(generator, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // The default action is restored and the signal unblocked, since it is blocked while its
    // handler runs, so raise ends the driver by that same signal.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL; // NOLINT(cppcoreguidelines-pro-type-union-access)
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    sigset_t just;
    ::sigemptyset(&just);
    ::sigaddset(&just, signal);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
    ::raise(signal);
}

} // namespace

void endGeneratorsWithTheDriver() {
    for (const int signal : TERMINATION_SIGNALS) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 ||
            previous.sa_handler == SIG_IGN) { // NOLINT(cppcoreguidelines-pro-type-union-access)
            continue;
        }
        struct sigaction handler {};
        handler.sa_handler = endGeneratorAndDie; // NOLINT(cppcoreguidelines-pro-type-union-access)
        // While one of them is handled, the others wait.
        handler.sa_mask = terminationSignals();
        ::sigaction(signal, &handler, nullptr);
    }
}

namespace posix {

// Saves the old mask for release and previous().
HeldSignals::HeldSignals() {
    const sigset_t set = terminationSignals();
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

HeldSignals::~HeldSignals() {
    release();
}

bool HeldSignals::pending() {
    sigset_t waiting;
    ::sigemptyset(&waiting);
    ::sigpending(&waiting);
    return std::ranges::any_of(TERMINATION_SIGNALS,
                               [&](int signal) { return ::sigismember(&waiting, signal) == 1; });
}

// Clearing held_ makes later calls and the destructor do nothing.
void HeldSignals::release() {
    if (held_) {
        held_ = false;
        ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
    }
}

void setRunningGenerator(pid_t generator) {
    runningGenerator = static_cast<std::sig_atomic_t>(generator);
}

} // namespace posix

} // namespace platform
