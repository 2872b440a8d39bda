#pragma once

// Used only inside platform/win/.

#include <string>
#include <string_view>

namespace platform::win {

// The UTF-16 form of a string in the active code page, which is how the C
// runtime hands over the command line: UTF-8 under the programs' manifest.
[[nodiscard]] std::wstring widen(std::string_view text);

} // namespace platform::win
