#include "wordbrew/sort.h"

#include <cstddef>

namespace wordbrew {

namespace {

// Moves every value not above the pivot values[first] in front of it and
// gives the pivot's final position.
std::int32_t partition(std::span<std::int32_t> values, std::int32_t first, std::int32_t last) {
    const auto index = [](std::int32_t position) { return static_cast<std::size_t>(position); };
    const std::int32_t pivot = values[index(first)];
    std::int32_t p = first;
    for (std::int32_t i = first + 1; i <= last; ++i) {
        if (values[index(i)] <= pivot) {
            values[index(p)] = values[index(i)];
            values[index(i)] = values[index(p + 1)];
            values[index(p + 1)] = pivot;
            ++p;
        }
    }
    return p;
}

} // namespace

void sortIndices(std::span<std::int32_t> values, std::int32_t first, std::int32_t last) {
    while (last - first > 1) {
        const std::int32_t p = partition(values, first, last);
        // Recurse into the smaller part and go on with the larger one here.
        if (p - first < last - p) {
            sortIndices(values, first, p - 1);
            first = p + 1;
        } else {
            sortIndices(values, p + 1, last);
            last = p - 1;
        }
    }
    if (last - first == 1 &&
        values[static_cast<std::size_t>(last)] < values[static_cast<std::size_t>(first)]) {
        std::swap(values[static_cast<std::size_t>(first)], values[static_cast<std::size_t>(last)]);
    }
}

} // namespace wordbrew
