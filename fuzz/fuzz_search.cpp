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

using namespace seekmark;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool smallAlphabet = (data[0] & 0x80U) != 0;
    const std::size_t patternLength = std::min<std::size_t>(data[0] & 0x3FU, size - 1);
    std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (smallAlphabet) {
        for (char& c : bytes) {
            c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 3U));
        }
    }
    const std::string pattern = bytes.substr(0, patternLength);
    const std::string text = bytes.substr(patternLength);

    // Exact-size heap copies, so that AddressSanitizer sees any read past either end.
    const auto textCopy = std::make_unique<char[]>(text.size());
    const auto patternCopy = std::make_unique<char[]>(pattern.size());
    std::copy(text.begin(), text.end(), textCopy.get());
    std::copy(pattern.begin(), pattern.end(), patternCopy.get());
    const SearchOutcome actual =
        findFirst({textCopy.get(), text.size()}, {patternCopy.get(), pattern.size()});
    const reference::Search expected = reference::search(text, pattern);
    if (actual.found != expected.found || actual.comparisons != expected.comparisons ||
        (expected.found && actual.position != expected.position)) {
        std::abort();
    }
    return 0;
}
