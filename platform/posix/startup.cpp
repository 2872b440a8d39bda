#include "platform/system.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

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

} // namespace

void system::prepareStandardStreams() {
    // A write to a closed pipe or past the file-size limit then fails with an
    // error that the program reports, instead of killing it silently.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    fillIfClosed(STDIN_FILENO, O_RDONLY);
    fillIfClosed(STDOUT_FILENO, O_RDONLY);
    fillIfClosed(STDERR_FILENO, O_WRONLY);
}

void system::writeToStandardError(std::string_view message) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
}

} // namespace platform
