#include "platform/startup.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace platform {

namespace {

constexpr int ABNORMAL_TERMINATION_STATUS = 3;

// Opens /dev/null in place of a closed descriptor. Standard input and output
// get it read-only, so that writing to a closed standard output still fails.
void fillIfClosed(int descriptor, int flags) {
    if (::fcntl(descriptor, F_GETFD) >= 0) {
        return;
    }
    const int placeholder = ::open("/dev/null", flags);
    if (placeholder >= 0 && placeholder != descriptor) {
        ::dup2(placeholder, descriptor);
        ::close(placeholder);
    }
}

void terminateOnAllocationFailure() {
    constexpr char MESSAGE[] = "\nAbnormal program termination\n";
    // write() rather than stdio: the heap may be exhausted.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, MESSAGE, sizeof MESSAGE - 1);
    std::_Exit(ABNORMAL_TERMINATION_STATUS);
}

} // namespace

void prepareProcess() {
    // A write to a closed pipe or past the file-size limit then fails with an
    // error that the program reports, instead of killing it silently.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    fillIfClosed(STDIN_FILENO, O_RDONLY);
    fillIfClosed(STDOUT_FILENO, O_RDONLY);
    fillIfClosed(STDERR_FILENO, O_WRONLY);
    std::set_new_handler(terminateOnAllocationFailure);
}

bool finishStandardOutput() {
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

} // namespace platform
