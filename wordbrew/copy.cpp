#include "wordbrew/copy.h"

#include <algorithm>

namespace wordbrew {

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
        for (; counter != sortedNumbers[k]; ++counter) {
            const std::size_t blank = dictionary.find(' ', position);
            if (blank == std::string_view::npos) {
                return std::nullopt;
            }
            position = blank + 1;
        }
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

} // namespace wordbrew
