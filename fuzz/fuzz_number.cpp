// atol32 on arbitrary bytes, against the value computed another way: the
// digits' place values taken modulo 2^32 one by one.

#include "inputs/number.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// A second way to compute atol32's value, for comparison: unsigned place values summed right to
// left, all wrapping modulo 2^32.
std::int32_t byPlaceValues(std::string_view text) {
    std::size_t position = text.find_first_not_of(" \t\n\v\f\r");
    if (position == std::string_view::npos) {
        return 0;
    }
    bool negative = false;
    if (text[position] == '+' || text[position] == '-') {
        negative = text[position] == '-';
        ++position;
    }
    // If the digits run to the end of the text, find_first_not_of gives npos, which min clamps to
    // the text's size.
    const std::size_t end = std::min(text.find_first_not_of("0123456789", position), text.size());
    std::uint32_t value = 0;
    std::uint32_t placeValue = 1;
    // Walking back from the last digit, "123" gives 3*1 + 2*10 + 1*100; a sign with no digits
    // leaves 0.
    for (std::size_t digit = end; digit > position; --digit) {
        value += static_cast<std::uint32_t>(text[digit - 1] - '0') * placeValue;
        placeValue *= 10U;
    }
    // The negation stays unsigned, so "-2147483648" wraps to 2^31 and reads back as the lowest
    // int32.
    return static_cast<std::int32_t>(negative ? 0U - value : value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (inputs::atol32(text) != byPlaceValues(text)) {
        std::abort();
    }
    return 0;
}
