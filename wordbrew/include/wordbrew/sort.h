#pragma once

#include <cstdint>
#include <span>

namespace wordbrew {

// Sorts values[first] to values[last], both included, ascending and in place,
// by a quicksort that takes the first value of each range as its pivot and
// moves values equal to the pivot to its left. A range with last < first is
// empty. Allocates nothing; the recursion always descends into the smaller
// part, so its depth stays logarithmic even for ordered or constant input.
void sortIndices(std::span<std::int32_t> values, std::int32_t first, std::int32_t last);

} // namespace wordbrew
