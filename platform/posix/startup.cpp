#include "platform/system.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens `placeholder` in place of a closed descriptor.
void fillIfClosed(int descriptor, const char* placeholderPath, int flags) {
    if (::fcntl(descriptor, F_GETFD) >= 0) {
        return;
    }
    const int placeholder = ::open(placeholderPath, flags);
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
    // Standard input and output get the root folder, read-only: reading or
    // writing it fails, as does opening it again by the names /dev/stdin and
    // /dev/stdout, so a stream that was closed is never taken for an empty
    // one. Standard error gets /dev/null, where messages go unseen.
    fillIfClosed(STDIN_FILENO, "/", O_RDONLY | O_DIRECTORY);
    fillIfClosed(STDOUT_FILENO, "/", O_RDONLY | O_DIRECTORY);
    fillIfClosed(STDERR_FILENO, "/dev/null", O_WRONLY);
}

void system::writeToStandardError(std::string_view message) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
}

} // namespace platform
