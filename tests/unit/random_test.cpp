/*
 * Checks the wordbrew random source. Seeding with 1 gives fixed draws, and seeding consumes one
 * draw. Draws stay within 0 to 32767 while the 32-bit state wraps. drawWordNumbers gives numbers
 * from 1 to DICTIONARY_WORDS, and none when asked for zero.
 */
#include "wordbrew/random.h"

#include <gtest/gtest.h>

using namespace wordbrew;

namespace {

TEST(RandomSource, SeedOneGivesTheKnownDraws) {
    RandomState random;
    seedRandom(random, 1);
    EXPECT_EQ(nextRandom(random), 130);
    EXPECT_EQ(nextRandom(random), 10982);
    EXPECT_EQ(nextRandom(random), 1090);
    EXPECT_EQ(nextRandom(random), 11656);
}

TEST(RandomSource, SeedingDiscardsOneDraw) {
    RandomState seeded;
    seedRandom(seeded, 1);
    // An unseeded state built straight from 1 and advanced once by hand must equal the seeded one.
    RandomState raw{1};
    [[maybe_unused]] const std::int32_t discarded = nextRandom(raw);
    EXPECT_EQ(seeded.state, raw.state);
}

TEST(RandomSource, DrawsStayIn15BitsAndWrapThe32BitState) {
    RandomState random{0xFFFFFFFFU};
    for (int i = 0; i < 1000; ++i) {
        const std::int32_t draw = nextRandom(random);
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, 32767);
    }
    // 0xFFFFFFFF * 22695477 + 1 wraps to 0xFEA5B1CC.
    RandomState wrap{0xFFFFFFFFU};
    // Here the draw is the new state's upper 16 bits with the top bit cleared: 0xFEA5B1CC shifted
    // right by 16 is 0xFEA5, and its low 15 bits are 0x7EA5.
    EXPECT_EQ(nextRandom(wrap), 0x7EA5);
    EXPECT_EQ(wrap.state, 0xFEA5B1CCU);
}

TEST(DrawWordNumbers, CombinesTwoDrawsPerWord) {
    RandomState random;
    seedRandom(random, 1);
    EXPECT_EQ(drawWordNumbers(random, 2), (std::vector<std::int32_t>{75959, 72433}));
}

TEST(DrawWordNumbers, StayInsideTheDictionaryRange) {
    RandomState random;
    seedRandom(random, 1765557000U);
    for (const std::int32_t number : drawWordNumbers(random, 10000)) {
        ASSERT_GE(number, 1);
        ASSERT_LE(number, DICTIONARY_WORDS);
    }
    EXPECT_TRUE(drawWordNumbers(random, 0).empty());
}

} // namespace
