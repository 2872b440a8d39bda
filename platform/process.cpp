/*
 * Looks programs up in the current directory and then the search path, and starts the one found.
 */
#include "platform/process.h"

#include "platform/system.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> findProgram(std::string_view name, const char* searchPath) {
    if (auto here = system::findIn(".", name)) {
        return here;
    }
    std::string_view rest = searchPath != nullptr ? searchPath : "";
    while (!rest.empty()) {
        // With searchPath "/a::/b" the entries tried are "/a", "" (which findIn treats as ".") and
        // "/b".
        const std::size_t separator = rest.find(system::PATH_LIST_SEPARATOR);
        if (auto found = system::findIn(rest.substr(0, separator), name)) {
            return found;
        }
        // The last entry has no separator; substr(0, npos) above gave all of it.
        if (separator == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(separator + 1);
    }
    return std::nullopt;
}

ProgramRun runProgram(std::string_view name, const std::vector<std::string>& arguments) {
    const auto path = findProgram(name, std::getenv("PATH"));
    if (!path) {
        return ProgramRun::NotFound;
    }
    return system::runFound(*path, name, arguments);
}

} // namespace platform
