// Prints the measured comparison count of searches on random text divided by
// the textbook expectation (n - m + 1)(1 - sigma^-m)/(1 - 1/sigma), for
// patterns that do not occur.

#include "seekmark/search.h"
#include "texts.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

using namespace seekmark;

int main() {
    constexpr std::size_t TEXT_SIZE = std::size_t{64} << 20;
    const struct {
        int sigma;
        std::size_t m;
    } points[] = {{2, 40}, {4, 24}, {26, 8}};
    std::printf("%6s %4s %12s %16s %16s %10s\n", "sigma", "m", "n", "measured", "expected",
                "ratio");
    for (const auto& point : points) {
        const SearchInput input = randomInput(TEXT_SIZE, point.m, point.sigma, 7);
        const SearchOutcome outcome = findFirst(input.text, input.pattern);
        const auto n = static_cast<double>(TEXT_SIZE);
        const auto m = static_cast<double>(point.m);
        const double sigma = point.sigma;
        const double expected = (n - m + 1) * (1 - std::pow(sigma, -m)) / (1 - 1 / sigma);
        std::printf("%6d %4zu %12zu %16" PRId64 " %16.0f %10.6f\n", point.sigma, point.m, TEXT_SIZE,
                    outcome.comparisons, expected,
                    static_cast<double>(outcome.comparisons) / expected);
    }
    return 0;
}
