#pragma once

// Deliberately simple models of the search and the word copy, written
// straight from their rules, for differential checks in tests and fuzzers.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace reference {

struct Search {
    bool found = false;
    std::int64_t position = 0;
    std::int64_t comparisons = 0;
};

// The search as a state machine: pattern position i, alignment j, and one
// count per comparison; a mismatch moves to the next alignment and back to
// the pattern's first byte.
inline Search search(std::string_view text, std::string_view pattern) {
    const auto n = static_cast<std::int64_t>(text.size());
    const auto m = static_cast<std::int64_t>(pattern.size());
    std::int64_t i = 0;
    std::int64_t j = 0;
    std::int64_t count = 0;
    while (i < m && j <= n - m) {
        ++count;
        if (pattern[static_cast<std::size_t>(i)] == text[static_cast<std::size_t>(j + i)]) {
            ++i;
        } else {
            ++j;
            i = 0;
        }
    }
    const bool found = j <= n - m;
    return Search{found, found ? j + 1 : 0, count};
}

// The word copy read one character at a time: skip until the word counter
// meets the entry, counting blanks; then copy up to the next blank, which is
// consumed without being counted. Gives nullopt at the end of the dictionary.
inline std::optional<std::string> copyWords(std::string_view dictionary,
                                            std::span<const std::int32_t> entries) {
    std::string words;
    std::size_t position = 0;
    std::int64_t counter = 1;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k != 0) {
            words += ' ';
        }
        while (counter != entries[k]) {
            if (position == dictionary.size()) {
                return std::nullopt;
            }
            if (dictionary[position++] == ' ') {
                ++counter;
            }
        }
        for (;;) {
            if (position == dictionary.size()) {
                return std::nullopt;
            }
            const char c = dictionary[position++];
            if (c == ' ') {
                break;
            }
            words += c;
        }
    }
    return words;
}

} // namespace reference
