// On random text over sigma symbols, with a pattern of length m that does not
// occur, each alignment costs on average (1 - sigma^-m) / (1 - 1/sigma)
// comparisons. Over tens of millions of alignments the measured count must
// sit within 0.1% of that: a strong check of the counting as a whole.

#include "seekmark/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace seekmark;

namespace {

constexpr std::size_t TEXT_SIZE = std::size_t{64} << 20;

std::string randomText(std::size_t size, unsigned sigma, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::string text(size, '\0');
    const unsigned bits = sigma == 2 ? 1 : 2;
    std::uint64_t word = 0;
    unsigned left = 0;
    for (char& c : text) {
        if (left < bits) {
            word = engine();
            left = 64;
        }
        c = static_cast<char>('a' + (word & (sigma - 1)));
        word >>= bits;
        left -= bits;
    }
    return text;
}

double expectedComparisons(double n, double m, double sigma) {
    return (n - m + 1) * (1 - std::pow(sigma, -m)) / (1 - 1 / sigma);
}

class CountMatchesTheory : public testing::TestWithParam<unsigned> {};

TEST_P(CountMatchesTheory, WithinATenthOfAPercent) {
    const unsigned sigma = GetParam();
    const std::string text = randomText(TEXT_SIZE, sigma, sigma);
    // Long enough never to occur by chance: sigma^m is far beyond the text size.
    const std::string pattern = sigma == 2 ? std::string(20, 'a') + std::string(20, 'b')
                                           : std::string(12, 'c') + std::string(12, 'd');
    const SearchOutcome outcome = findFirst(text, pattern);
    ASSERT_FALSE(outcome.found);
    const double ratio = static_cast<double>(outcome.comparisons) /
                         expectedComparisons(static_cast<double>(text.size()),
                                             static_cast<double>(pattern.size()), sigma);
    EXPECT_NEAR(ratio, 1.0, 0.001) << "sigma " << sigma;
}

INSTANTIATE_TEST_SUITE_P(Alphabets, CountMatchesTheory, testing::Values(2U, 4U));

} // namespace
