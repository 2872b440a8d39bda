/*
 * Answers the two command lines that every program handles alone, --help and --version, after
 * preparing the process.
 */
#include "platform/about.h"

#include "platform/startup.h"

#include <cstdio>
#include <string_view>

namespace platform {

std::optional<int> startProgram(int argc, char** argv, const About& about) {
    prepareProcess();
    if (argc != 2) {
        return std::nullopt;
    }
    const std::string_view argument = argv[1];
    if (argument == "--help") {
        std::printf("Usage:\n%s%s --help | --version\n\n%s\n", about.usage, about.name,
                    about.description);
    } else if (argument == "--version") {
        std::printf("%s %s\n", about.name, SEEKMARK_VERSION);
    } else {
        return std::nullopt;
    }
    // This is reached only after printing; the status says whether standard output could be
    // finished.
    return finishStandardOutput() ? 0 : 1;
}

} // namespace platform
