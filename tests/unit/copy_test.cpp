#include "tests/support/references.h"
#include "wordbrew/copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace wordbrew;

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

TEST(CopyWords, AgreesWithACharacterByCharacterCopyOnLargeDictionaries) {
    std::mt19937 engine(99);
    for (int round = 0; round < 200; ++round) {
        // Words of 0 to 12 letters (empty words are runs of blanks), sometimes
        // without the final blank.
        std::uniform_int_distribution<int> wordLength(round % 2 == 0 ? 0 : 1, 12);
        const int wordCount = 100 + round * 37;
        std::string dictionary;
        for (int w = 0; w < wordCount; ++w) {
            dictionary.append(static_cast<std::size_t>(wordLength(engine)),
                              static_cast<char>('a' + w % 26));
            dictionary += ' ';
        }
        if (round % 5 == 0) {
            dictionary.pop_back();
        }
        std::uniform_int_distribution<std::int32_t> entry(1, wordCount + 3);
        Numbers sorted(static_cast<std::size_t>(1 + round % 40));
        std::generate(sorted.begin(), sorted.end(), [&] { return entry(engine); });
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(copyWords(dictionary, sorted), reference::copyWords(dictionary, sorted))
            << "round " << round;
    }
}

} // namespace
