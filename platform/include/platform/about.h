#pragma once

#include <optional>

namespace platform {

// What `--help` and `--version` tell about a program.
struct About {
    const char* name;        // as `--version` prints it: "seekmark"
    const char* usage;       // the lines of its usage, each ending in '\n'
    const char* description; // one line, without its '\n'
};

// What every program does first: prepares the process (prepareProcess), and
// then, when the only argument is "--help" or "--version", prints on standard
// output the usage and the description, or the name and the project's
// version ("seekmark 1.0.0"), and gives the exit status: 0, or 1 when the
// output could not be written (see finishStandardOutput). Any other command
// line gives nullopt and prints nothing.
[[nodiscard]] std::optional<int> startProgram(int argc, char** argv, const About& about);

} // namespace platform
