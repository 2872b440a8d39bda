#include "wordbrew/copy.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Numbers = std::vector<std::int32_t>;

TEST(CopyWords, EntryKYieldsWordEntryPlusK) {
    const struct {
        std::string dictionary;
        Numbers sorted;
        std::optional<std::string> words;
    } cases[] = {
        {"a b c d e f g ", {2, 2, 4}, "b c f"},
        {"a b c d e f g ", {1}, "a"},
        {"a b c d e f g ", {7}, "g"},
        {"a b c d e f g ", {1, 1, 1}, "a b c"},
        {"a b c d e f g ", {}, ""},
        {"alpha beta gamma ", {1, 2}, "alpha gamma"},
        // Every non-blank byte belongs to a word, line ends included.
        {"a\nb c ", {1}, "a\nb"},
        // Two blanks in a row make an empty word.
        {"a  b ", {2}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copyWords(c.dictionary, c.sorted), c.words)
            << '"' << c.dictionary << "\" " << testing::PrintToString(c.sorted);
    }
}

TEST(CopyWords, EndsAtTheEndOfTheDictionary) {
    const struct {
        std::string dictionary;
        Numbers sorted;
    } cases[] = {
        {"a b c ", {4}},       // past the last word
        {"a b c ", {2, 2, 2}}, // 2 + 2 = word 4
        {"a b c", {3}},        // the last word has no blank after it
        {"", {1}},
        {"abc", {1}},
        {"a b c ", {3, 1}}, // out of order: the pass never comes back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(copyWords(c.dictionary, c.sorted), std::nullopt)
            << '"' << c.dictionary << "\" " << testing::PrintToString(c.sorted);
    }
}

TEST(CountWords, CountsBlankTerminatedWords) {
    EXPECT_EQ(countWords(""), 0);
    EXPECT_EQ(countWords("a b c "), 3);
    EXPECT_EQ(countWords("a b c"), 2);
}

} // namespace
