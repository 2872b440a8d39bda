/*
 * Sets up the process at start and checks standard output at the end.
 */
#include "platform/startup.h"

#include "platform/system.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace platform {

namespace {

constexpr int ABNORMAL_TERMINATION_STATUS = 3;

void terminateOnAllocationFailure() {
    system::writeToStandardError("\nAbnormal program termination\n");
    // _Exit ends at once, running no exit handlers and flushing no streams.
    std::_Exit(ABNORMAL_TERMINATION_STATUS);
}

} // namespace

void prepareProcess() {
    system::prepareStandardStreams();
    std::set_new_handler(terminateOnAllocationFailure);
}

bool finishStandardOutput() {
    // ferror catches a write that failed earlier even when this flush succeeds.
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
        return true;
    }
    std::fputs("***Unable to write standard output\n", stderr);
    return false;
}

} // namespace platform
