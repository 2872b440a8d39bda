#pragma once

#include <cstdint>
#include <string>

// Benchmark inputs: a text and a pattern that does not occur in it, so that a
// search walks the whole text.
struct SearchInput {
    std::string text;
    std::string pattern;
};

// Random text over the first `alphabet` characters of "01abc...z" (so 2 gives
// '0'/'1' text and 28 at most), with a random pattern of `patternLength` over
// the same characters; every occurrence of the pattern is broken up by
// changing its last character to 'Z', which lies outside the alphabet.
SearchInput randomInput(std::size_t textLength, std::size_t patternLength, int alphabet,
                        std::uint64_t seed);

// Random dictionary words separated by blanks, with a pattern of three random
// words in dictionary order (as the word generator makes them).
SearchInput wordsInput(std::size_t textLength, const std::string& dictionaryPath,
                       std::uint64_t seed);

// "aaaa...a" with "aaa...ab": every alignment costs `patternLength` comparisons.
SearchInput worstCaseInput(std::size_t textLength, std::size_t patternLength);
