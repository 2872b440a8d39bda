/*
 * Splits a typed argument into words on blanks and tabs, then places those words between fixed
 * leading and trailing arguments to form a generator's argument list.
 */
#include "inputs/command.h"

#include <algorithm>

namespace inputs {

std::vector<std::string> splitOnBlanks(std::string_view argument) {
    std::vector<std::string> pieces;
    std::size_t position = 0;
    while (position < argument.size()) {
        // Runs of blanks and tabs make no empty pieces: "  3\tx " gives "3" and "x".
        const std::size_t start = argument.find_first_not_of(" \t", position);
        if (start == std::string_view::npos) {
            break;
        }
        // A piece that reaches the end makes find_first_of give npos, which min clamps to the
        // argument's size.
        const std::size_t end = std::min(argument.find_first_of(" \t", start), argument.size());
        pieces.emplace_back(argument.substr(start, end - start));
        position = end;
    }
    return pieces;
}

std::vector<std::string> generatorArguments(const std::vector<std::string>& before,
                                            std::string_view typed,
                                            const std::vector<std::string>& after) {
    std::vector<std::string> arguments(before);
    const std::vector<std::string> pieces = splitOnBlanks(typed);
    arguments.insert(arguments.end(), pieces.begin(), pieces.end());
    arguments.insert(arguments.end(), after.begin(), after.end());
    return arguments;
}

} // namespace inputs
