// The search against the step-by-step model. The first byte gives the
// pattern's length; the pattern and then the text follow. A small alphabet
// (the low two bits of each byte, when the length byte's top bit is set)
// makes partial matches common.

#include "seekmark/search.h"
#include "tests/support/references.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool smallAlphabet = (data[0] & 0x80U) != 0;
    const std::size_t patternLength = std::min<std::size_t>(data[0] & 0x3FU, size - 1);
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): fuzz input is bytes.
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (smallAlphabet) {
        for (char& c : bytes) {
            c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 3U));
        }
    }
    const std::string pattern = bytes.substr(0, patternLength);
    const std::string text = bytes.substr(patternLength);

    // Exact-size heap copies, so that AddressSanitizer sees any read past either end.
    const auto textCopy = std::make_unique<unsigned char[]>(text.size());
    const auto patternCopy = std::make_unique<unsigned char[]>(pattern.size());
    std::copy(text.begin(), text.end(), textCopy.get());
    std::copy(pattern.begin(), pattern.end(), patternCopy.get());
    const SearchOutcome actual =
        bruteForceSearch(textCopy.get(), static_cast<std::int64_t>(text.size()), patternCopy.get(),
                         static_cast<std::int64_t>(pattern.size()) + 1);
    const reference::Search expected = reference::search(text, pattern);
    if (actual.found != expected.found || actual.comparisons != expected.comparisons ||
        (expected.found && actual.position != expected.position)) {
        std::abort();
    }
    return 0;
}
