#pragma once

#include <cstdint>
#include <string_view>

namespace inputs {

// Converts a decimal string the way a 32-bit C library's atol does: leading
// white space is skipped, one optional sign is taken, then decimal digits up to
// the first other character. The value is accumulated modulo 2^32 and read as
// signed, so "2147483648" gives -2147483648 and "4294967297" gives 1. A string
// without a leading digit gives 0.
[[nodiscard]] std::int32_t atol32(std::string_view text);

} // namespace inputs
