#include "wordbrew/copy.h"

#include <algorithm>

namespace {

// The most blanks an 8-bit counter can hold.
constexpr std::size_t BLOCK = 255;
// Below this many words to skip, stepping from blank to blank is cheaper
// than counting a block.
constexpr std::int64_t BLOCK_SKIP_MINIMUM = 32;

// Counts the blanks in at most BLOCK bytes. The 8-bit counter lets the
// compiler compare many bytes per instruction.
std::size_t countBlanksInBlock(std::string_view bytes) {
    unsigned char blanks = 0;
    for (const char c : bytes) {
        blanks = static_cast<unsigned char>(blanks + (c == ' ' ? 1 : 0));
    }
    return blanks;
}

// The position just after the `words`-th blank from `position` on, or npos
// when the dictionary ends first.
std::size_t skipWords(std::string_view dictionary, std::size_t position, std::int64_t words) {
    while (words > 0) {
        if (words >= BLOCK_SKIP_MINIMUM && dictionary.size() - position >= BLOCK) {
            const auto blanks =
                static_cast<std::int64_t>(countBlanksInBlock(dictionary.substr(position, BLOCK)));
            if (blanks < words) {
                words -= blanks;
                position += BLOCK;
                continue;
            }
        }
        const std::size_t blank = dictionary.find(' ', position);
        if (blank == std::string_view::npos) {
            return std::string_view::npos;
        }
        position = blank + 1;
        --words;
    }
    return position;
}

} // namespace

std::int64_t countWords(std::string_view dictionary) {
    std::int64_t words = 0;
    while (!dictionary.empty()) {
        const std::size_t block = std::min(dictionary.size(), BLOCK);
        words += static_cast<std::int64_t>(countBlanksInBlock(dictionary.substr(0, block)));
        dictionary.remove_prefix(block);
    }
    return words;
}

std::optional<std::string> copyWords(std::string_view dictionary,
                                     std::span<const std::int32_t> sortedNumbers) {
    std::string words;
    std::size_t position = 0;
    std::int64_t counter = 1;
    for (std::size_t k = 0; k < sortedNumbers.size(); ++k) {
        if (k != 0) {
            words += ' ';
        }
        // Reading on until the counter meets the entry: an entry below the
        // counter is never met, and the pass runs into the end.
        if (sortedNumbers[k] < counter) {
            return std::nullopt;
        }
        position = skipWords(dictionary, position, sortedNumbers[k] - counter);
        if (position == std::string_view::npos) {
            return std::nullopt;
        }
        counter = sortedNumbers[k];
        // The blank that ends the copied word is consumed but not counted.
        const std::size_t blank = dictionary.find(' ', position);
        if (blank == std::string_view::npos) {
            return std::nullopt;
        }
        words.append(dictionary.substr(position, blank - position));
        position = blank + 1;
    }
    return words;
}
