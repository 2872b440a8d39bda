#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Finds a program to start under `name`: the current directory first, then
// each directory of the search path from left to right (separated by ':' on
// POSIX systems, by ';' on Windows).
// - POSIX: in each directory the name is tried as given and then, when it
//   ends in ".exe", without that suffix; only executable regular files count.
// - Windows: the name is tried as given; any file that is not a folder counts.
[[nodiscard]] std::optional<std::string> findProgram(std::string_view name, const char* searchPath);

// How a run of a generator ended.
enum class ProgramRun {
    Succeeded, // found, started, and exited with status 0
    NotFound,  // the lookup found no program under the name
    Failed,    // found, but it could not be started, failed or crashed
};

// Starts `name` (found as findProgram does, with the PATH of this process)
// directly, with no shell in between, as argument 0 followed by `arguments`,
// and waits for it without a time limit. Each argument reaches the child
// exactly as given (on Windows it is quoted for the child's C runtime where
// needed). A child that crashes counts as failed; on Windows it opens no
// error dialog. Standard output is flushed first so that the child's output
// follows ours. Succeeded only when the child exited with status 0 (all 32
// bits of it on Windows).
//
// The child never outlives the driver that waits for it: on POSIX systems it
// runs in a process group of its own, which the handler of
// endGeneratorsWithTheDriver() ends, and starts with SIGTTOU ignored, so that
// as a background job it may still write to the terminal; on Windows it runs
// in a job object that ends it when the driver's process ends.
[[nodiscard]] ProgramRun runProgram(std::string_view name,
                                    const std::vector<std::string>& arguments);

} // namespace platform
