#include "inputs/mode.h"

#include <cstdio>

namespace inputs {

std::optional<SearchMode> parseMode(const char* word) {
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

std::optional<SearchMode> selectMode(const char* word) {
    const auto mode = parseMode(word);
    if (!mode) {
        std::fputs("***Argument 1 not one of sSbB\n\n", stderr);
    }
    return mode;
}

} // namespace inputs
