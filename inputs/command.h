#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace inputs {

// A generator receives a typed argument as if it had been typed on its own
// command line, unquoted: split on blanks and tabs, so "3 x" reaches it as
// the two arguments "3" and "x".
[[nodiscard]] std::vector<std::string> splitOnBlanks(std::string_view argument);

// The arguments of a generator (after its name): the fixed ones before and
// after the typed argument, which is split as above.
[[nodiscard]] std::vector<std::string> generatorArguments(const std::vector<std::string>& before,
                                                          std::string_view typed,
                                                          const std::vector<std::string>& after);

} // namespace inputs
