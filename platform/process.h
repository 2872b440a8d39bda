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

// Starts `name` (found as findProgram does, with the PATH of this process)
// directly, with no shell in between, as argument 0 followed by `arguments`,
// and waits for it without a time limit. Each argument reaches the child
// exactly as given (on Windows it is quoted for the child's C runtime where
// needed). A child that crashes counts as failed; on Windows it opens no
// error dialog. Standard output is flushed first so
// that the child's output follows ours. True only when the child was found,
// started and exited with status 0 (all 32 bits of it on Windows).
[[nodiscard]] bool runProgram(std::string_view name, const std::vector<std::string>& arguments);

} // namespace platform
