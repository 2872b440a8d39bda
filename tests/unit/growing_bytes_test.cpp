// The memory behind a loaded text: it grows in place, one step at a time, and
// moves to a larger reservation only when one is full, keeping every byte.

#include "platform/growing_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>

namespace {

constexpr std::size_t STEP = std::size_t{64} << 10;

// Fills `bytes` with `data` in pieces of at most `piece` bytes, as reads do.
platform::FileBytes fill(platform::GrowingBytes& bytes, const std::string& data,
                         std::size_t piece) {
    std::size_t done = 0;
    while (done < data.size()) {
        const std::span<char> room = bytes.room();
        EXPECT_FALSE(room.empty());
        const std::size_t count = std::min({room.size(), piece, data.size() - done});
        std::copy_n(data.data() + done, count, room.data());
        bytes.grew(count);
        done += count;
    }
    return bytes.finish();
}

std::string counting(std::size_t size) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>(i * 7 + i / 251);
    }
    return data;
}

TEST(GrowingBytes, NothingGivesAnEmptyText) {
    platform::GrowingBytes bytes(4 * STEP, STEP);
    EXPECT_TRUE(bytes.finish().view().empty());
}

TEST(GrowingBytes, KeepsEveryByteAcrossStepsAndMoves) {
    // The reservations (2, 4, 8, ... steps) fill up and move several times.
    for (const std::size_t size :
         {std::size_t{1}, STEP - 1, STEP, STEP + 1, 2 * STEP, 23 * STEP + 9}) {
        for (const std::size_t piece : {std::size_t{1000}, STEP, 3 * STEP}) {
            const std::string data = counting(size);
            platform::GrowingBytes growing(2 * STEP, STEP);
            const platform::FileBytes bytes = fill(growing, data, piece);
            EXPECT_TRUE(bytes.view() == data) << size << " bytes in pieces of " << piece;
        }
    }
}

// A known file's size: one reservation of exactly that size, of any size.
TEST(GrowingBytes, TakesAnExactSizeInOneStep) {
    const std::string data = counting(100001);
    platform::GrowingBytes bytes(data.size(), data.size());
    EXPECT_EQ(bytes.room().size(), data.size());
    EXPECT_TRUE(fill(bytes, data, data.size()).view() == data);
}

// A loaded text handed from owner to owner.
TEST(FileBytes, MovesWithoutLosingTheBytes) {
    const std::string data = counting(5 * STEP);
    platform::GrowingBytes growing(8 * STEP, STEP);
    platform::FileBytes first = fill(growing, data, STEP);
    platform::FileBytes second = std::move(first);
    EXPECT_TRUE(second.view() == data);
    platform::FileBytes third;
    third = std::move(second);
    EXPECT_TRUE(third.view() == data);
}

} // namespace
