#include "platform/system.h"

#include <fcntl.h>
#include <io.h>

namespace platform {

namespace {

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

} // namespace

// Writes to a closed pipe already fail with an error on Windows.
void system::prepareStandardStreams() {
    fillIfClosed(0, _O_RDONLY);
    fillIfClosed(1, _O_RDONLY);
    fillIfClosed(2, _O_WRONLY);
}

// Standard error is in text mode, so each line feed goes out as CR LF.
void system::writeToStandardError(std::string_view message) {
    [[maybe_unused]] const int written =
        ::_write(2, message.data(), static_cast<unsigned int>(message.size()));
}

} // namespace platform
