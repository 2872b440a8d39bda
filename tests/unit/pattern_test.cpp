/*
 * Checks how a pattern gets into a fixed PatternBuffer: readPatternLine keeps the first line and
 * readPatternBlock keeps everything up to the first NUL, each returning whether the text fit.
 * trimPattern then drops trailing blanks and line ends and returns the length left. It also checks
 * that splitOnBlanks cuts a command at spaces and tabs, and that parseMode picks the search mode
 * from the first character.
 */
#include "inputs/command.h"
#include "inputs/mode.h"
#include "inputs/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using inputs::PatternBuffer;

std::string patternOf(const PatternBuffer& buffer) {
    // Read as a C string, the buffer yields only the bytes before its first NUL.
    return std::string(buffer.data());
}

PatternBuffer dirtyBuffer() {
    PatternBuffer buffer;
    // Every position starts as '#', so a reader that leaves an old byte where it should clear one
    // produces a pattern that does not compare equal.
    buffer.fill('#');
    return buffer;
}

struct ReaderCase {
    const char* name;
    std::string delivered;
    bool fits;
    std::string pattern;
};

class ReadPatternLine : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReadPatternLine, TakesTheFirstLine) {
    const ReaderCase& c = GetParam();
    PatternBuffer buffer = dirtyBuffer();
    EXPECT_EQ(inputs::readPatternLine(c.delivered, buffer), c.fits);
    // When the text does not fit, only the false result is checked, not what the buffer holds.
    if (c.fits) {
        EXPECT_EQ(patternOf(buffer), c.pattern);
    }
}

// The limit is 511 bytes of pattern: 511 fit whether or not a line end follows, and 512 fail. A
// line also stops at a lone \r or at an embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPatternLine,
    testing::Values(ReaderCase{"LineFeed", "abd\nsecond line\n", true, "abd"},
                    ReaderCase{"CarriageReturnLineFeed", "abd\r\nnext", true, "abd"},
                    ReaderCase{"LoneCarriageReturn", "ab\rcd", true, "ab"},
                    ReaderCase{"NoLineEnd", "ab cd", true, "ab cd"},
                    ReaderCase{"EmptyFile", "", true, ""},
                    ReaderCase{"EmptyFirstLine", "\nabc", true, ""},
                    ReaderCase{"BlanksKeptForTrimming", "  ab cd  \n", true, "  ab cd  "},
                    ReaderCase{"Longest", std::string(511, 'x'), true, std::string(511, 'x')},
                    ReaderCase{"LongestWithLineEnd", std::string(511, 'x') + "\n", true,
                               std::string(511, 'x')},
                    ReaderCase{"TooLong", std::string(512, 'x'), false, ""},
                    ReaderCase{"TooLongBeforeLineEnd", std::string(512, 'x') + "\n", false, ""},
                    ReaderCase{"NulEndsThePattern", std::string("ab\0cd\n", 6), true, "ab"}),
    [](const testing::TestParamInfo<ReaderCase>& param) { return param.param.name; });

class ReadPatternBlock : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReadPatternBlock, TakesEverythingUpToTheFirstNul) {
    const ReaderCase& c = GetParam();
    PatternBuffer buffer = dirtyBuffer();
    EXPECT_EQ(inputs::readPatternBlock(c.delivered, buffer), c.fits);
    if (c.fits) {
        EXPECT_EQ(patternOf(buffer), c.pattern);
        // Every position past the data is cleared.
        for (std::size_t i = c.delivered.size(); i < buffer.size(); ++i) {
            // The check starts past all the delivered bytes, so for NulInside the bytes after the
            // NUL are not required to be cleared.
            ASSERT_EQ(buffer[i], '\0') << "position " << i;
        }
    }
}

// Line ends stay part of a block, and a NUL in the last position ends it, so those 512 delivered
// bytes still fit as 511.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPatternBlock,
    testing::Values(ReaderCase{"Plain", "0110", true, "0110"},
                    ReaderCase{"LineEndsAreKept", "01\r\n10\n", true, "01\r\n10\n"},
                    ReaderCase{"EmptyFile", "", true, ""},
                    ReaderCase{"NulInside",
                               std::string("01\0"
                                           "10",
                                           5),
                               true, "01"},
                    ReaderCase{"Longest", std::string(511, '1'), true, std::string(511, '1')},
                    ReaderCase{"TooLong", std::string(512, '1'), false, ""},
                    ReaderCase{"NulAtTheLastPosition", std::string(511, '1') + '\0', true,
                               std::string(511, '1')}),
    [](const testing::TestParamInfo<ReaderCase>& param) { return param.param.name; });

// Only spaces, \r and \n are trimmed: a tab stops the trim, so "ab\t " keeps its tab. The returned
// value equals the length that remains.
TEST(TrimPattern, RemovesTrailingBlanksAndLineEndsOnly) {
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"abd", "abd"},
        {"  ab cd  ", "  ab cd"},
        {"    ", ""},
        {"", ""},
        {"0110\r\n", "0110"},
        {"ab \n \r", "ab"},
        {"ab\t", "ab\t"},
        {"ab\t ", "ab\t"},
        {std::string(511, ' '), ""},
        {std::string(510, 'y') + ' ', std::string(510, 'y')},
    };
    for (const auto& c : cases) {
        PatternBuffer buffer{};
        std::copy(c.before.begin(), c.before.end(), buffer.begin());
        const std::int32_t m = inputs::trimPattern(buffer);
        EXPECT_EQ(patternOf(buffer), c.after) << '"' << c.before << '"';
        EXPECT_EQ(m, static_cast<std::int32_t>(c.after.size())) << '"' << c.before << '"';
    }
}

TEST(SplitOnBlanks, GivesThePiecesAChildReceives) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(inputs::splitOnBlanks("3"), Pieces{"3"});
    EXPECT_EQ(inputs::splitOnBlanks("3 x"), (Pieces{"3", "x"}));
    EXPECT_EQ(inputs::splitOnBlanks("  3\t\tx  y "), (Pieces{"3", "x", "y"}));
    EXPECT_EQ(inputs::splitOnBlanks(""), Pieces{});
    EXPECT_EQ(inputs::splitOnBlanks(" \t "), Pieces{});
    // Shell characters carry no meaning here: "$(rm -rf x);" splits at its blanks only.
    EXPECT_EQ(inputs::splitOnBlanks("$(rm -rf x);"), (Pieces{"$(rm", "-rf", "x);"}));
}

// 'b' or 'B' gives Binary and 's' or 'S' gives Natural, whatever follows. Any other first
// character, an empty text or a leading blank gives no mode.
TEST(ParseMode, LooksAtTheFirstCharacterOnly) {
    using inputs::SearchMode;
    EXPECT_EQ(inputs::parseMode("b"), SearchMode::Binary);
    EXPECT_EQ(inputs::parseMode("B"), SearchMode::Binary);
    EXPECT_EQ(inputs::parseMode("bogus"), SearchMode::Binary);
    EXPECT_EQ(inputs::parseMode("s"), SearchMode::Natural);
    EXPECT_EQ(inputs::parseMode("Sx"), SearchMode::Natural);
    EXPECT_EQ(inputs::parseMode("x"), std::nullopt);
    EXPECT_EQ(inputs::parseMode(""), std::nullopt);
    EXPECT_EQ(inputs::parseMode(" s"), std::nullopt);
}

} // namespace
