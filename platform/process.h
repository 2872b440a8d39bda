#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Finds a program to start under `name`: the current directory first, then
// each directory of PATH from left to right. In each directory the name is
// tried as given and then, when it ends in ".exe", without that suffix.
// Only executable regular files count.
[[nodiscard]] std::optional<std::string> findProgram(std::string_view name, const char* searchPath);

// Starts `name` (found as findProgram does, with the PATH of this process)
// directly, with no shell in between, as argument 0 followed by `arguments`,
// and waits for it without a time limit. Standard output is flushed first so
// that the child's output follows ours. True only when the child was found,
// started and exited with status 0.
[[nodiscard]] bool runProgram(std::string_view name, const std::vector<std::string>& arguments);

} // namespace platform
