// The naive search against two reference loops on the same 64 MiB inputs:
// - "reference": the plainest counting loop in C style, compiled with the
//   benchmark's own flags, in this file;
// - "textbook": the loop as string-matching research tools write and build it
//   (-O3 -msse4, no counting; textbook_search.cpp).
// Each case runs the three in turn; at the end a table gives seekmark's ns per
// comparison over each reference's (medians over the repetitions, when
// --benchmark_repetitions is given). A ratio at most 1.0 means seekmark is
// at least as fast.

#include "seekmark/search.h"
#include "textbook_search.h"
#include "texts.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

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

struct Case {
    const char* name;
    SearchInput (*make)();
};

const std::vector<Case> CASES = {
    {"binary16", [] { return randomInput(TEXT_SIZE, 16, 2, 1); }},
    {"words3", [] { return wordsInput(TEXT_SIZE, DICTIONARY_FILE, 2); }},
    {"worst16", [] { return worstCaseInput(TEXT_SIZE, 16); }},
};

const SearchInput& input(std::size_t which) {
    static std::map<std::size_t, SearchInput> made;
    auto found = made.find(which);
    if (found == made.end()) {
        found = made.emplace(which, CASES[which].make()).first;
    }
    return found->second;
}

enum class Loop { Seekmark, Reference, Textbook };
const char* const LOOP_NAMES[] = {"search", "reference", "textbook_sse4"};

void searchBenchmark(benchmark::State& state, Loop loop, std::size_t which) {
    const SearchInput& in = input(which);
    const auto* text = in.text.data();
    const auto* pattern = in.pattern.data();
    const auto n = static_cast<std::int64_t>(in.text.size());
    const auto m = static_cast<std::int64_t>(in.pattern.size());
    // What every loop does is the same; seekmark's count says how much.
    const std::int64_t comparisons = findFirst(in.text, in.pattern).comparisons;
    for (auto _ : state) {
        switch (loop) {
        case Loop::Seekmark: {
            const SearchOutcome outcome = findFirst(in.text, in.pattern);
            benchmark::DoNotOptimize(outcome);
            break;
        }
        case Loop::Reference: {
            std::int64_t position = 0;
            benchmark::DoNotOptimize(referenceSearch(text, n, pattern, m, &position));
            benchmark::DoNotOptimize(position);
            break;
        }
        case Loop::Textbook:
            benchmark::DoNotOptimize(textbookSearch(reinterpret_cast<const unsigned char*>(text), n,
                                                    reinterpret_cast<const unsigned char*>(pattern),
                                                    m));
            break;
        }
    }
    state.counters["comparisons"] = static_cast<double>(comparisons);
    state.counters["ns/comparison"] = benchmark::Counter(
        static_cast<double>(comparisons),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The console output as usual, and at the end the ratios of seekmark's ns per
// comparison to each reference loop's, case by case.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // The median when there are repetitions, else the one run.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (single || run.aggregate_name == "median") {
                // The counter holds seconds per comparison.
                nsPerComparison_[run.run_name.function_name] =
                    run.counters.at("ns/comparison").value * 1e9;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nseekmark's ns per comparison over each reference loop's "
                    "(at most 1.0: seekmark as fast or faster)\n");
        std::printf("%-10s %10s %10s %14s %10s %14s\n", "case", "seekmark", "reference", "ratio",
                    "textbook", "ratio");
        for (const Case& each : CASES) {
            const double ours = value(LOOP_NAMES[0], each.name);
            const double reference = value(LOOP_NAMES[1], each.name);
            const double textbook = value(LOOP_NAMES[2], each.name);
            if (ours > 0 && reference > 0 && textbook > 0) {
                std::printf("%-10s %10.3f %10.3f %14.2f %10.3f %14.2f\n", each.name, ours,
                            reference, ours / reference, textbook, ours / textbook);
            }
        }
        std::fflush(stdout);
    }

  private:
    [[nodiscard]] double value(const std::string& loop, const std::string& name) const {
        const auto found = nsPerComparison_.find(loop + "/" + name);
        return found == nsPerComparison_.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> nsPerComparison_;
};

} // namespace

int main(int argc, char** argv) {
    // Case by case, the three loops one after the other, so that a change in
    // the machine's load between cases hits all three alike.
    for (std::size_t which = 0; which < CASES.size(); ++which) {
        for (const Loop loop : {Loop::Seekmark, Loop::Reference, Loop::Textbook}) {
            const std::string name =
                std::string(LOOP_NAMES[static_cast<int>(loop)]) + "/" + CASES[which].name;
            benchmark::RegisterBenchmark(name.c_str(), searchBenchmark, loop, which)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter(::isatty(STDOUT_FILENO) != 0 ? RatioReporter::OO_Color
                                                        : RatioReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
