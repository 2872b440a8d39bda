#include "wordbrew/copy.h"

#include <algorithm>

std::int64_t countWords(std::string_view dictionary) {
    return std::count(dictionary.begin(), dictionary.end(), ' ');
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
        while (counter != sortedNumbers[k]) {
            if (position == dictionary.size()) {
                return std::nullopt;
            }
            if (dictionary[position++] == ' ') {
                ++counter;
            }
        }
        const std::size_t blank = dictionary.find(' ', position);
        if (blank == std::string_view::npos) {
            return std::nullopt;
        }
        words.append(dictionary.substr(position, blank - position));
        position = blank + 1;
    }
    return words;
}
