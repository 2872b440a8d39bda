// The index sort and the word copy over an arbitrary dictionary, against the
// library sort and the character-by-character copy. The first byte gives the
// number of entries (0 to 63); each entry is the next byte (word numbers 1 to
// 256); the rest is the dictionary. The entries are copied sorted, or as drawn
// when the first byte's top bit is set.

#include "tests/support/references.h"
#include "wordbrew/copy.h"
#include "wordbrew/sort.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace wordbrew;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool unsorted = (data[0] & 0x80U) != 0;
    const std::size_t count = std::min<std::size_t>(data[0] & 0x3FU, size - 1);
    std::vector<std::int32_t> entries(count);
    for (std::size_t k = 0; k < count; ++k) {
        entries[k] = data[1 + k] + 1;
    }
    const std::string_view dictionary(reinterpret_cast<const char*>(data + 1 + count),
                                      size - 1 - count);

    std::vector<std::int32_t> sorted = entries;
    sortIndices(sorted, 0, static_cast<std::int32_t>(sorted.size()) - 1);
    std::vector<std::int32_t> expected = entries;
    std::sort(expected.begin(), expected.end());
    if (sorted != expected) {
        std::abort();
    }

    const std::vector<std::int32_t>& copied = unsorted ? entries : sorted;
    if (copyWords(dictionary, copied) != reference::copyWords(dictionary, copied)) {
        std::abort();
    }
    return 0;
}
