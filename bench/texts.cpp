/*
 * Builds benchmark inputs in which the pattern never occurs: random symbols, random dictionary
 * words, or an all-'a' text. Both random generators seed mt19937_64 from the given seed, so the
 * same seed gives the same input. They then pass the text through breakOccurrences, which finds
 * each occurrence with a Boyer-Moore-Horspool searcher and rewrites its last byte.
 */
#include "texts.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

namespace {

// Symbol k is this string's k-th character; the alphabet size must lie between 1 and 28, its
// length.
const std::string SYMBOLS = "01abcdefghijklmnopqrstuvwxyz";

void breakOccurrences(std::string& text, const std::string& pattern, char replacement) {
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    auto from = text.begin();
    for (;;) {
        const auto found = std::search(from, text.end(), searcher);
        if (found == text.end()) {
            return;
        }
        // Changing the last character can only create an occurrence that
        // ends at or after it, so the scan goes on from the start of this one.
        *(found + static_cast<std::ptrdiff_t>(pattern.size()) - 1) = replacement;
        from = found;
    }
}

} // namespace

SearchInput randomInput(std::size_t textLength, std::size_t patternLength, int alphabet,
                        std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<int> symbol(0, alphabet - 1);
    SearchInput input;
    input.text.resize(textLength);
    for (char& c : input.text) {
        c = SYMBOLS[static_cast<std::size_t>(symbol(engine))];
    }
    input.pattern.resize(patternLength);
    for (char& c : input.pattern) {
        c = SYMBOLS[static_cast<std::size_t>(symbol(engine))];
    }
    // A character outside the alphabet, so breaking an occurrence never makes another.
    breakOccurrences(input.text, input.pattern, 'Z');
    return input;
}

SearchInput wordsInput(std::size_t textLength, const std::string& dictionaryPath,
                       std::uint64_t seed) {
    std::ifstream in(dictionaryPath);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    std::mt19937_64 engine(seed);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    SearchInput input;
    // The extra room holds the last word appended past textLength, which the resize below cuts
    // off.
    input.text.reserve(textLength + 64);
    while (input.text.size() < textLength) {
        input.text += words[pick(engine)];
        input.text += ' ';
    }
    input.text.resize(textLength);
    // Sorting the three drawn indices puts the words in the dictionary file's order; the same word
    // can be drawn more than once.
    std::vector<std::size_t> chosen{pick(engine), pick(engine), pick(engine)};
    std::sort(chosen.begin(), chosen.end());
    input.pattern = words[chosen[0]] + ' ' + words[chosen[1]] + ' ' + words[chosen[2]];
    breakOccurrences(input.text, input.pattern, 'Z');
    return input;
}

SearchInput worstCaseInput(std::size_t textLength, std::size_t patternLength) {
    // Each alignment matches m - 1 'a's and then fails on 'b': with m = 16, that is 16 comparisons
    // per alignment, and no match.
    return SearchInput{std::string(textLength, 'a'), std::string(patternLength - 1, 'a') + 'b'};
}
