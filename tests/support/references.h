#pragma once

// Deliberately simple models of the search and the word copy, written
// straight from their rules, for differential checks in tests and fuzzers.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    std::string_view::const_iterator next = dictionary.begin();
    std::int64_t counter = 1;
    std::vector<std::string> copied;
    for (const std::int32_t entry : entries) {
        for (; counter != entry; ++next) {
            if (next == dictionary.end()) {
                return std::nullopt;
            }
            counter += *next == ' ' ? 1 : 0;
        }
        std::string word;
        for (; next != dictionary.end() && *next != ' '; ++next) {
            word += *next;
        }
        if (next == dictionary.end()) {
            return std::nullopt;
        }
        ++next; // the blank after the word
        copied.push_back(word);
    }
    std::string words;
    for (std::size_t k = 0; k < copied.size(); ++k) {
        words += (k == 0 ? "" : " ") + copied[k];
    }
    return words;
}

// The word numbers a run seeded with `seed` draws, sorted: the seed is
// stored and one draw discarded; each draw is bits 16 to 30 of the state
// after state = state * 22695477 + 1; each number takes two draws, high 15
// bits first, and is r mod 174786 + 1.
inline std::vector<std::int32_t> sortedWordNumbers(std::uint32_t seed, std::size_t count) {
    std::uint32_t state = seed;
    const auto draw = [&state] {
        state = state * 22695477U + 1U;
        return static_cast<std::int32_t>((state >> 16U) & 0x7FFFU);
    };
    draw();
    std::vector<std::int32_t> numbers;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t high = draw();
        const std::int32_t low = draw();
        numbers.push_back((high * 32768 + low) % 174786 + 1);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

} // namespace reference
