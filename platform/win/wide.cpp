/*
 * Converts active-code-page text to UTF-16 with MultiByteToWideChar.
 */
#include "platform/win/wide.h"

#include <climits>
#include <windows.h>

namespace platform::win {

std::wstring widen(std::string_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // A first call with no buffer measures the UTF-16 length; the second fills exactly that many
    // characters.
    const int needed = ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), needed);
    return wide;
}

} // namespace platform::win
