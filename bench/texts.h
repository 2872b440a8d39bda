#pragma once

#include <cstdint>
#include <string>

// Benchmark inputs: a text and a pattern that does not occur in it, so that a
// search walks the whole text.
struct SearchInput {
    std::string text;
    std::string pattern;
};

// Random text over the first `alphabet` characters of "0123..." (or letters),
// with a random pattern of `patternLength`; every occurrence of the pattern
// is broken up by changing its last character.
SearchInput randomInput(std::size_t textLength, std::size_t patternLength, int alphabet,
                        std::uint64_t seed);

// Random dictionary words separated by blanks, with a pattern of three random
// words in dictionary order (as the word generator makes them).
SearchInput wordsInput(std::size_t textLength, const std::string& dictionaryPath,
                       std::uint64_t seed);

// "aaaa...a" with "aaa...ab": every alignment costs `patternLength` comparisons.
SearchInput worstCaseInput(std::size_t textLength, std::size_t patternLength);
