#pragma once

// Used only inside platform/ and by the Windows tests: text in the forms
// that Windows programs expect. None of it calls the system.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The command line that the C runtime's parser splits back into `name`
// followed by `arguments`, each exactly as given: an argument goes bare when
// it holds no blank, tab or quote, and otherwise in quotes, with each quote
// escaped and the backslashes before a quote (or before the closing quote)
// doubled.
[[nodiscard]] std::string commandLine(std::string_view name,
                                      const std::vector<std::string>& arguments);

// Each line feed as CR LF, as a text-mode stream writes it.
[[nodiscard]] std::string withCrLf(std::string_view text);

} // namespace platform
