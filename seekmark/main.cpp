// seekmark: times one naive search of a text for a pattern and reports the
// number of byte comparisons it made.
//
//   seekmark b <length of text> <length of pattern> <outfile>   generated '0'/'1' strings
//   seekmark s <text file> <length of pattern> <outfile>        a text file, and generated
//                                                              words or a pattern file

#include "inputs/mode.h"
#include "inputs/pattern.h"
#include "inputs/sources.h"
#include "platform/about.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "platform/startup.h"
#include "seekmark/search.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int EXPECTED_ARGUMENTS = 4;

constexpr const char* USAGE =
    "seekmark b <length of text> <length of pattern> <outfile>   For binary mode\n"
    "seekmark s <text file> <length of pattern> <outfile>        For natural mode\n";

constexpr platform::About ABOUT{
    "seekmark", USAGE,
    "Times one brute-force search of a text for a pattern and counts its byte comparisons."};

// Spins, without sleeping, until the calendar second moves past `second`, so
// that a generated pattern is seeded in a later second than the text was.
void waitForNextSecond(std::int64_t second) {
    while (platform::calendarSecond() == second) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = platform::startProgram(argc, argv, ABOUT)) {
        return *status;
    }
    platform::endGeneratorsWithTheDriver();
    const auto mode = inputs::readCommandLine(argc, argv, EXPECTED_ARGUMENTS, USAGE);
    if (!mode) {
        return 1;
    }
    auto source = inputs::openTextSource(*mode, argv[2]);
    if (!source) {
        return 1;
    }
    const std::int64_t textReady = platform::calendarSecond();
    const auto text = inputs::loadText(std::move(*source));
    if (!text) {
        return 1;
    }
    const auto pattern = std::make_unique<inputs::PatternBuffer>();
    waitForNextSecond(textReady);
    if (!inputs::preparePattern(*mode, argv[3], *pattern)) {
        return 1;
    }
    const std::int32_t m = inputs::trimPattern(*pattern);
    // Checked now that both inputs are ready; the file keeps its old contents
    // (or stays absent) unless the whole run succeeds.
    auto result = platform::StagedOutput::open(argv[4]);
    if (!result) {
        std::fprintf(stderr, "***Unable to open file for writing: %s\n", argv[4]);
        return 1;
    }

    std::printf(">>%s<<\n", pattern->data());
    const platform::ClockReading start = platform::readClock();
    const std::int64_t comparisons = seekmark::runSearch(
        text->view(), std::string_view(pattern->data(), static_cast<std::size_t>(m)));
    const platform::ClockReading stop = platform::readClock();
    std::printf("%" PRId64 " %i\n", comparisons, platform::elapsedMilliseconds(start, stop));

    if (!platform::finishStandardOutput()) {
        return 1;
    }
    if (!result->commit(std::to_string(comparisons) + "\n")) {
        std::fprintf(stderr, "***Unable to write file: %s\n", argv[4]);
        return 1;
    }
    return 0;
}
