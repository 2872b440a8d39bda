/*
 * Checks that FlipSource writes only '0' and '1', close to half of each over 100000 characters,
 * and that one seed gives one stream however the fills are split, while another seed gives a
 * different one.
 */
#include "flipbrew/flips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace flipbrew;

namespace {

std::string draw(FlipSource& source, std::size_t length) {
    // Every position starts as '?', so a position that fill leaves untouched fails the check that
    // only digits were written.
    std::string out(length, '?');
    source.fill(out);
    return out;
}

TEST(FlipSource, WritesOnlyZerosAndOnesInRoughlyEqualNumbers) {
    FlipSource source(1765557000);
    const std::string flips = draw(source, 100000);
    EXPECT_TRUE(
        std::all_of(flips.begin(), flips.end(), [](char c) { return c == '0' || c == '1'; }));
    const auto ones = std::count(flips.begin(), flips.end(), '1');
    EXPECT_GT(ones, 49000);
    EXPECT_LT(ones, 51000);
}

TEST(FlipSource, SameSeedSameStreamHoweverItIsCut) {
    FlipSource whole(7);
    FlipSource pieces(7);
    const std::string expected = draw(whole, 300);
    std::string cut = draw(pieces, 1);
    cut += draw(pieces, 100);
    cut += draw(pieces, 199);
    EXPECT_EQ(cut, expected);
    FlipSource other(8);
    EXPECT_NE(draw(other, 300), expected);
}

} // namespace
