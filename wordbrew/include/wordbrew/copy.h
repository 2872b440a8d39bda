#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace wordbrew {

// Copies words for the sorted word numbers in one forward pass over the
// dictionary (words numbered from 1, each followed by one blank), joined by
// single blanks. The blank that ends a copied word is consumed without being
// counted, so entry k (from 0) yields word numbers[k] + k: equal numbers give
// distinct consecutive words, always in dictionary order. Gives nullopt when
// the pass meets the end of the dictionary before every word is copied.
[[nodiscard]] std::optional<std::string> copyWords(std::string_view dictionary,
                                                   std::span<const std::int32_t> sortedNumbers);

} // namespace wordbrew
