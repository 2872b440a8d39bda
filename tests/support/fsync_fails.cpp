// A library to preload into a program (LD_PRELOAD) that makes every fsync
// fail as a failing disk would, with EIO, after the bytes were written.

#include <cerrno>

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int fsync(int /*descriptor*/) {
    errno = EIO;
    return -1;
}
