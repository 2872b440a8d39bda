// wordbrew: writes a number of random words from "dictionary.txt", separated
// by single blanks and in dictionary order.
//
//   wordbrew <# of words> <output file>

#include "inputs/number.h"
#include "platform/about.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/startup.h"
#include "wordbrew/copy.h"
#include "wordbrew/random.h"
#include "wordbrew/sort.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

namespace {

constexpr int EXPECTED_ARGUMENTS = 2;
constexpr int FAILURE = -1;
constexpr const char* DICTIONARY = "dictionary.txt";

constexpr const char* USAGE = "wordbrew <# of words> <output file>\n";

constexpr platform::About ABOUT{
    "wordbrew", USAGE,
    "Writes that many random words from dictionary.txt, in dictionary order, blank-separated."};

void printUsage() {
    std::fputs("Invalid syntax.\nCorrect usage is:\n", stderr);
    std::fputs(USAGE, stderr);
    std::fputs("ex:\nwordbrew 2 outfile\n", stderr);
}

std::optional<platform::FileBytes> loadDictionary() {
    const auto file = platform::openInput(DICTIONARY);
    if (!file) {
        return std::nullopt;
    }
    return platform::readWhole(*file);
}

void printDictionaryTooShort() {
    std::fprintf(stderr, "Dictionary too short: %s\n", DICTIONARY);
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = platform::startProgram(argc, argv, ABOUT)) {
        return *status;
    }
    if (argc - 1 != EXPECTED_ARGUMENTS) {
        printUsage();
        return FAILURE;
    }
    auto output = platform::openOutput(argv[2]);
    if (!output) {
        std::fprintf(stderr, "Unable to open file for writing: %s\n", argv[2]);
        return FAILURE;
    }
    const auto loaded = loadDictionary();
    if (!loaded) {
        std::fprintf(stderr, "Unable to open file for reading: %s\n", DICTIONARY);
        return FAILURE;
    }
    const std::string_view dictionary = loaded->view();
    const std::int32_t count = inputs::atol32(argv[1]);
    if (count < 0) {
        std::fputs("Invalid number entered.\n", stderr);
        return FAILURE;
    }
    // Entry k copies word (entry k) + k >= k + 1, so a count above the number
    // of words always runs off the end; a dictionary holds fewer words than
    // bytes, so a count above its size is refused before anything is drawn.
    if (count > static_cast<std::int64_t>(dictionary.size())) {
        printDictionaryTooShort();
        return FAILURE;
    }

    wordbrew::RandomState random;
    wordbrew::seedRandom(random, static_cast<std::uint32_t>(platform::calendarSecond()));
    auto numbers = wordbrew::drawWordNumbers(random, count);
    wordbrew::sortIndices(numbers, 0, count - 1);
    const auto words = wordbrew::copyWords(dictionary, numbers);
    if (!words) {
        printDictionaryTooShort();
        return FAILURE;
    }

    if (!platform::writeAll(output.get(), *words) || !platform::closeOutput(std::move(output))) {
        // Like every other failure, this one leaves the output empty: opening
        // it for writing once more cuts what part of the words reached it.
        output.reset();
        output = platform::openOutput(argv[2]);
        std::fprintf(stderr, "Unable to write file: %s\n", argv[2]);
        return FAILURE;
    }
    return 0;
}
