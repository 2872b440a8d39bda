/*
 * Checks findFirst and bruteForceSearch. Each reports whether the pattern occurs, the 1-based byte
 * position of its first occurrence, and how many byte comparisons the search made. Hand-counted
 * cases fix the counts, and a worst case checks n − m + 1 alignments of m comparisons each. 20000
 * random inputs are compared with reference::search, and runSearch is checked to print its verdict
 * line and return the count.
 */
#include "seekmark/search.h"
#include "tests/support/references.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace seekmark;

namespace {

struct SearchCase {
    const char* name;
    std::string text;
    std::string pattern;
    bool found;
    std::int64_t position;
    std::int64_t comparisons;
};

SearchOutcome search(const std::string& text, const std::string& pattern) {
    return findFirst(text, pattern);
}

class BruteForceSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(BruteForceSearch, FindsFirstOccurrenceAndCountsEveryComparison) {
    const SearchCase& c = GetParam();
    const SearchOutcome outcome = search(c.text, c.pattern);
    EXPECT_EQ(outcome.found, c.found);
    if (c.found) {
        EXPECT_EQ(outcome.position, c.position);
    }
    EXPECT_EQ(outcome.comparisons, c.comparisons);
}

// An empty pattern matches at position 1 after no comparisons, and a pattern longer than the text
// costs none at all. In "aaaa" with "ab", each of the three alignments costs 2, which gives 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, BruteForceSearch,
    testing::Values(
        // 3 at alignment 0, 1 each at alignments 1 and 2, 3 at alignment 3.
        SearchCase{"SixByteExample", "abcabd", "abd", true, 4, 8},
        SearchCase{"EmptyPatternInEmptyText", "", "", true, 1, 0},
        SearchCase{"EmptyPatternInText", "abc", "", true, 1, 0},
        SearchCase{"PatternLongerThanText", "ab", "abc", false, 0, 0},
        SearchCase{"PatternInEmptyText", "", "a", false, 0, 0},
        SearchCase{"FailedPartialMatchesRestart", "aaaa", "ab", false, 0, 6},
        SearchCase{"MatchAtTheVeryEnd", "xyab", "ab", true, 3, 4},
        SearchCase{"PatternIsTheWholeText", "abc", "abc", true, 1, 3},
        SearchCase{"OnlyFirstOccurrence", "abab", "ab", true, 1, 2},
        // "aab" in "aaaab": alignments 0 and 1 each cost 3, alignment 2 succeeds with 3.
        SearchCase{"RescansBytesAfterPartialMatch", "aaaab", "aab", true, 3, 9},
        SearchCase{"NulAndHighBytesAreOrdinary", std::string("\x00\xff\x00\xfe", 4),
                   std::string("\x00\xfe", 2), true, 3, 5},
        SearchCase{"CarriageReturnsAreOrdinary", "a\r\x1a\rabc", "abc", true, 5, 8}),
    [](const testing::TestParamInfo<SearchCase>& param) { return param.param.name; });

// Each call prints one line and returns the comparison count. "bd" in "abcabd" costs 1+2+1+1+2 = 7
// and is found at byte 5. "abd" in "abc" has a single alignment that fails on the third byte after
// 3 comparisons.
TEST(RunSearch, PrintsTheVerdictLineAndReturnsTheCount) {
    const std::string_view text = "abcabd";

    testing::internal::CaptureStdout();
    EXPECT_EQ(runSearch(text, "abd"), 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MATCH AT BYTE 4\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(runSearch(text, "bd"), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MATCH AT BYTE 5\n");

    testing::internal::CaptureStdout();
    EXPECT_EQ(runSearch(text.substr(0, 3), "abd"), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NO MATCH\n");
}

TEST(BruteForceSearch, TakesThePatternSizeWithItsTerminator) {
    // The terminator is never read: the byte after the pattern may be anything.
    const SearchOutcome outcome = bruteForceSearch("abcabd", 6, "abdX", 4);
    EXPECT_TRUE(outcome.found);
    EXPECT_EQ(outcome.position, 4);
    EXPECT_EQ(outcome.comparisons, 8);
    EXPECT_EQ(bruteForceSearch("", 0, "", 1).comparisons, 0);
    EXPECT_TRUE(bruteForceSearch("", 0, "", 1).found);
}

TEST(BruteForceSearch, WorstCaseCostsEveryByteOfEveryAlignment) {
    // n = 1000, m = 10: 991 alignments, each matching 9 bytes and failing on the 10th.
    const std::string text(1000, 'a');
    const std::string pattern = std::string(9, 'a') + 'b';
    const SearchOutcome outcome = search(text, pattern);
    EXPECT_FALSE(outcome.found);
    EXPECT_EQ(outcome.comparisons, 991 * 10);
}

TEST(BruteForceSearch, AgreesWithTheStepByStepModelOnRandomInputs) {
    // A fixed seed makes every run draw the same inputs.
    std::mt19937 engine(2024);
    for (int round = 0; round < 20000; ++round) {
        const int alphabet = 1 + round % 4;
        std::uniform_int_distribution<int> symbol(0, alphabet - 1);
        std::uniform_int_distribution<std::size_t> length(0, 12);
        // The alphabet cycles through one to four letters by round. Texts have even lengths from 0
        // to 24, and patterns have lengths from 0 to 6.
        std::string text(length(engine) * 2, ' ');
        std::string pattern(length(engine) / 2, ' ');
        for (char& c : text) {
            c = static_cast<char>('a' + symbol(engine));
        }
        for (char& c : pattern) {
            c = static_cast<char>('a' + symbol(engine));
        }
        const reference::Search expected = reference::search(text, pattern);
        const SearchOutcome actual = search(text, pattern);
        ASSERT_EQ(actual.found, expected.found) << text << " / " << pattern;
        ASSERT_EQ(actual.position, expected.position) << text << " / " << pattern;
        ASSERT_EQ(actual.comparisons, expected.comparisons) << text << " / " << pattern;
    }
}

} // namespace
