// seekmark_dry: prepares a text and a pattern the way seekmark does, without
// searching, and reports a count of 0 with the milliseconds between two
// consecutive clock readings.
//
//   seekmark_dry b <length of text> <length of pattern>
//   seekmark_dry s <text file> <length of pattern>

#include "inputs/mode.h"
#include "inputs/pattern.h"
#include "inputs/sources.h"
#include "platform/about.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/startup.h"

#include <cstdio>
#include <memory>

namespace {

constexpr int EXPECTED_ARGUMENTS = 3;

// The usage message names "seekmark", as it always has; --help names the
// program itself.
constexpr const char* USAGE =
    "seekmark b <length of text> <length of pattern>    For binary mode\n"
    "seekmark s <text file> <length of pattern>         For natural mode\n";

constexpr platform::About ABOUT{
    "seekmark_dry",
    "seekmark_dry b <length of text> <length of pattern>    For binary mode\n"
    "seekmark_dry s <text file> <length of pattern>         For natural mode\n",
    "Prepares a text and a pattern as seekmark does and times no search: the timer overhead."};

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
    // The text must be ready as for a real run, but is never read.
    const auto source = inputs::openTextSource(*mode, argv[2]);
    if (!source) {
        return 1;
    }
    const auto pattern = std::make_unique<inputs::PatternBuffer>();
    if (!inputs::preparePattern(*mode, argv[3], *pattern)) {
        return 1;
    }

    std::printf(">>%s<<\n", pattern->data());
    const platform::ClockReading first = platform::readClock();
    const platform::ClockReading second = platform::readClock();
    std::printf("%i %i\n", 0, platform::elapsedMilliseconds(first, second));

    if (!platform::finishStandardOutput()) {
        return 1;
    }
    return 0;
}
