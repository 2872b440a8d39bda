/*
 * Picks the search mode from the command line: readCommandLine checks the argument count, then
 * lets parseMode judge the first argument and reports a rejection on standard error.
 */
#include "inputs/mode.h"

#include <cstdio>

namespace inputs {

std::optional<SearchMode> parseMode(const char* word) {
    // Only the first character counts, so "bin" and "Bx" both give Binary.
    switch (word[0]) {
    case 'b':
    case 'B':
        return SearchMode::Binary;
    case 's':
    case 'S':
        return SearchMode::Natural;
    default:
        return std::nullopt;
    }
}

std::optional<SearchMode> readCommandLine(int argc, char** argv, int expected, const char* usage) {
    // argc includes the program name, so an expected count of 3 needs argc 4.
    if (argc - 1 != expected) {
        std::fprintf(stderr, "***Invalid syntax. Expecting %i arguments, recieved %i.\n", expected,
                     argc - 1);
        std::fprintf(stderr, "***Correct syntax is:\n\n%s\n", usage);
        return std::nullopt;
    }
    const auto mode = parseMode(argv[1]);
    if (!mode) {
        std::fputs("***Argument 1 not one of sSbB\n\n", stderr);
    }
    return mode;
}

} // namespace inputs
