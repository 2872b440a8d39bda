// The naive search against a minimal reference loop, compiled with the same
// flags, on the same 64 MiB inputs. Compare the two "ns per comparison" figures.

#include "seekmark/search.h"
#include "texts.h"

#include <benchmark/benchmark.h>

#include <cstdint>

using namespace seekmark;

namespace {

constexpr std::size_t TEXT_SIZE = std::size_t{64} << 20;

// The reference: for each alignment, compare while equal, counting each
// comparison. Written as plainly as C allows.
std::int64_t referenceSearch(const char* text, std::int64_t n, const char* pattern, std::int64_t m,
                             std::int64_t* position) {
    std::int64_t count = 0;
    for (std::int64_t j = 0; j <= n - m; j++) {
        std::int64_t i = 0;
        while (i < m) {
            count++;
            if (text[j + i] != pattern[i]) {
                break;
            }
            i++;
        }
        if (i == m) {
            *position = j + 1;
            return count;
        }
    }
    *position = 0;
    return count;
}

const SearchInput& input(int kind) {
    static const SearchInput binary = randomInput(TEXT_SIZE, 16, 2, 1);
    static const SearchInput words = wordsInput(TEXT_SIZE, DICTIONARY_FILE, 2);
    static const SearchInput worst = worstCaseInput(TEXT_SIZE, 16);
    switch (kind) {
    case 0:
        return binary;
    case 1:
        return words;
    default:
        return worst;
    }
}

const char* kindName(int kind) {
    static const char* const NAMES[] = {"binary16", "words3", "worst16"};
    return NAMES[kind];
}

template <bool Reference> void searchBenchmark(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const SearchInput& in = input(kind);
    state.SetLabel(kindName(kind));
    const char* text = in.text.data();
    const char* pattern = in.pattern.data();
    const auto n = static_cast<std::int64_t>(in.text.size());
    const auto m = static_cast<std::int64_t>(in.pattern.size());
    std::int64_t comparisons = 0;
    for (auto _ : state) {
        if constexpr (Reference) {
            std::int64_t position = 0;
            comparisons = referenceSearch(text, n, pattern, m, &position);
            benchmark::DoNotOptimize(position);
        } else {
            const SearchOutcome outcome = findFirst(in.text, in.pattern);
            comparisons = outcome.comparisons;
            benchmark::DoNotOptimize(outcome);
        }
        benchmark::DoNotOptimize(comparisons);
    }
    state.counters["comparisons"] = static_cast<double>(comparisons);
    state.counters["comparisons/s"] = benchmark::Counter(
        static_cast<double>(comparisons), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ns/comparison"] = benchmark::Counter(
        static_cast<double>(comparisons),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Search(benchmark::State& state) {
    searchBenchmark<false>(state);
}
void BM_Reference(benchmark::State& state) {
    searchBenchmark<true>(state);
}

// Interleaved, so that machine noise hits both alike.
BENCHMARK(BM_Search)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
