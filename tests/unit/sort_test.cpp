/*
 * Checks sortIndices on fixed cases, a sub-range, random draws compared against std::sort, and
 * ordered or constant inputs; each whole-vector check goes through sorted, which sorts a copy from
 * index 0 to size - 1.
 */
#include "wordbrew/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

using namespace wordbrew;

namespace {

using Values = std::vector<std::int32_t>;

Values sorted(Values values) {
    // For an empty vector last becomes -1, so last < first and the range is empty; nothing is
    // touched.
    sortIndices(values, 0, static_cast<std::int32_t>(values.size()) - 1);
    return values;
}

TEST(SortIndices, Cases) {
    // Two-element rows are settled by the final swap in sortIndices without any partition; the
    // last row checks the int32 extremes, which the sort only compares and never subtracts.
    const struct {
        Values before;
        Values after;
    } cases[] = {
        {{}, {}},
        {{7}, {7}},
        {{9, 3}, {3, 9}},
        {{4, 4}, {4, 4}},
        {{3, 9}, {3, 9}},
        {{5, 1, 5, 2, 5}, {1, 2, 5, 5, 5}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{4, 3, 2, 1}, {1, 2, 3, 4}},
        {{2, 1, 3}, {1, 2, 3}},
        {{3, 3, 1, 1, 2, 2}, {1, 1, 2, 2, 3, 3}},
        {{-5, 0, 2147483647, -2147483647 - 1}, {-2147483647 - 1, -5, 0, 2147483647}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sorted(c.before), c.after) << testing::PrintToString(c.before);
    }
}

TEST(SortIndices, SortsOnlyTheGivenRange) {
    Values values{9, 8, 7, 6, 5, 4};
    // Positions 1 to 4 inclusive hold 8, 7, 6, 5 and become 5, 6, 7, 8; the 9 and the 4 outside
    // the range stay put.
    sortIndices(values, 1, 4);
    EXPECT_EQ(values, (Values{9, 5, 6, 7, 8, 4}));
    sortIndices(values, 3, 2); // empty range
    EXPECT_EQ(values, (Values{9, 5, 6, 7, 8, 4}));
}

TEST(SortIndices, MatchesTheLibrarySortOnRandomDraws) {
    std::mt19937 engine(12345);
    // Draws cover the same 1 to DICTIONARY_WORDS range that the program sorts.
    std::uniform_int_distribution<std::int32_t> word(1, 174786);
    for (const std::size_t size : {3U, 17U, 1000U, 50000U}) {
        Values values(size);
        std::generate(values.begin(), values.end(), [&] { return word(engine); });
        Values expected = values;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted(values), expected) << size << " values";
    }
}

TEST(SortIndices, OrderedAndConstantInputs) {
    // Each partition of these leaves one side empty, the slowest and deepest case.
    Values ascending(5'000);
    std::iota(ascending.begin(), ascending.end(), 1);
    EXPECT_EQ(sorted(ascending), ascending);
    Values descending(ascending.rbegin(), ascending.rend());
    EXPECT_EQ(sorted(descending), ascending);
    const Values constant(5'000, 42);
    EXPECT_EQ(sorted(constant), constant);
}

} // namespace
