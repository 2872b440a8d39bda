#include "platform/startup.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <new>

namespace platform {

namespace {

constexpr int ABNORMAL_TERMINATION_STATUS = 3;

// Opens NUL in place of a standard descriptor that arrived without a handle.
// Standard input and output get it read-only, so that writing to a closed
// standard output still fails.
void fillIfClosed(int descriptor, int flags) {
    // -1: no such descriptor; -2: one that the C runtime set up without a
    // handle, because the process started without that stream.
    const intptr_t handle = ::_get_osfhandle(descriptor);
    if (handle != -1 && handle != -2) {
        return;
    }
    const int placeholder = ::_open("NUL", flags | _O_NOINHERIT);
    if (placeholder >= 0 && placeholder != descriptor) {
        ::_dup2(placeholder, descriptor);
        ::_close(placeholder);
    }
}

void terminateOnAllocationFailure() {
    constexpr char MESSAGE[] = "\nAbnormal program termination\n";
    // _write() rather than stdio: the heap may be exhausted. Standard error
    // is in text mode, so each line feed goes out as CR LF.
    [[maybe_unused]] const int written = ::_write(2, MESSAGE, sizeof MESSAGE - 1);
    std::_Exit(ABNORMAL_TERMINATION_STATUS);
}

} // namespace

void prepareProcess() {
    fillIfClosed(0, _O_RDONLY);
    fillIfClosed(1, _O_RDONLY);
    fillIfClosed(2, _O_WRONLY);
    std::set_new_handler(terminateOnAllocationFailure);
}

bool finishStandardOutput() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

} // namespace platform
