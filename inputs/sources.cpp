/*
 * Obtains a search's text and pattern, either by running a generator that writes a temporary file
 * and opening that file, or by opening a file the user named. runGenerator clears the old output
 * before each run. readPattern then reads the pattern's head into the caller's buffer, as a block
 * in binary mode or as one line in natural mode. Each failure prints its reason on standard error
 * before giving false or nullopt.
 */
#include "inputs/sources.h"

#include "inputs/command.h"
#include "inputs/number.h"
#include "platform/process.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace inputs {

namespace {

constexpr const char* BINARY_GENERATOR = "flipbrew.exe";
constexpr const char* WORD_GENERATOR = "wordbrew.exe";

enum class Reader { Block, Line };

bool readPattern(const platform::InputFile& file, const char* name, Reader reader,
                 PatternBuffer& buffer) {
    // A line ends at its first line feed or carriage return: no more is read.
    const auto head =
        platform::readHead(file, PATTERN_CAPACITY, reader == Reader::Line ? "\n\r" : "");
    if (!head) {
        std::fprintf(stderr, "***Unable to read file: %s\n", name);
        return false;
    }
    // With no end bytes, a block read stops only at PATTERN_CAPACITY or at the file's end. A line
    // read may still bring bytes past the line end, and readPatternLine drops them.
    const bool fits =
        reader == Reader::Block ? readPatternBlock(*head, buffer) : readPatternLine(*head, buffer);
    if (!fits) {
        std::fputs("***Pattern longer than 511 bytes\n", stderr);
    }
    return fits;
}

// Runs a generator that writes `output`. The file is removed first, so that a
// generator that exits 0 without writing it leaves nothing stale to read; one
// that cannot be removed is refused. On failure prints why: first that the
// generator was not found, when it was not, then the line `failure`.
bool runGenerator(const char* program, const std::vector<std::string>& arguments,
                  const char* output, const char* failure) {
    std::error_code error;
    // Removing a file that does not exist is not an error, so a first run passes this step.
    std::filesystem::remove(output, error);
    if (error) {
        std::fprintf(stderr, "***Unable to remove old temporary file: %s\n", output);
        return false;
    }
    const platform::ProgramRun run = platform::runProgram(program, arguments);
    // NotFound prints its own line and then falls through to the general failure line as well.
    if (run == platform::ProgramRun::NotFound) {
        std::fprintf(stderr, "***Unable to find %s in the current folder or on PATH\n", program);
    }
    if (run != platform::ProgramRun::Succeeded) {
        std::fputs(failure, stderr);
        return false;
    }
    return true;
}

bool generatedPattern(const char* program, const std::vector<std::string>& arguments,
                      const char* failure, Reader reader, PatternBuffer& buffer) {
    if (!runGenerator(program, arguments, PATTERN_FILE, failure)) {
        return false;
    }
    // The file is opened only after the generator succeeds, and it was removed beforehand, so a
    // run that wrote nothing fails here.
    const auto file = platform::openInput(PATTERN_FILE);
    if (!file) {
        std::fputs("***Unable to open temporary file\n", stderr);
        return false;
    }
    return readPattern(*file, PATTERN_FILE, reader, buffer);
}

} // namespace

std::optional<TextSource> openTextSource(SearchMode mode, const char* argument) {
    if (mode == SearchMode::Binary) {
        if (!runGenerator(BINARY_GENERATOR, generatorArguments({TEXT_FILE}, argument, {}),
                          TEXT_FILE, "***Child flipbrew.exe(1) exited with nonzero exit code\n")) {
            return std::nullopt;
        }
        auto file = platform::openInput(TEXT_FILE);
        if (!file) {
            std::fputs("***Unable to correctly generate random binary string.\n", stderr);
            return std::nullopt;
        }
        // The text is then reported under the temporary file's name rather than under the user's
        // argument.
        return TextSource{std::move(*file), TEXT_FILE};
    }
    auto file = platform::openInput(argument);
    if (!file) {
        std::fprintf(stderr, "***Unable to open file: %s\n", argument);
        return std::nullopt;
    }
    return TextSource{std::move(*file), argument};
}

// Because the source is taken by value, its descriptor is closed when this returns, whether or not
// the read succeeded.
std::optional<Text> loadText(TextSource source) {
    auto text = platform::readWhole(source.file);
    if (!text) {
        std::fprintf(stderr, "***Unable to read file: %s\n", source.name.c_str());
    }
    return text;
}

bool preparePattern(SearchMode mode, const char* argument, PatternBuffer& buffer) {
    if (mode == SearchMode::Binary) {
        return generatedPattern(BINARY_GENERATOR, generatorArguments({PATTERN_FILE}, argument, {}),
                                "***Child flipbrew.exe(2) exited with nonzero exit code\n",
                                Reader::Block, buffer);
    }
    // A nonzero leading number asks for generated words: "25" or "12abc" run the word generator,
    // while "0" or "words.txt" convert to 0 and are opened as a file.
    if (inputs::atol32(argument) != 0) {
        return generatedPattern(WORD_GENERATOR, generatorArguments({}, argument, {PATTERN_FILE}),
                                "***Child wordbrew.exe exited with nonzero exit code\n",
                                Reader::Line, buffer);
    }
    const auto file = platform::openInput(argument);
    if (!file) {
        std::fprintf(stderr, "***Unable to open file: %s\n", argument);
        return false;
    }
    return readPattern(*file, argument, Reader::Line, buffer);
}

} // namespace inputs
