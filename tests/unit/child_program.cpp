// A child process for the process tests, the same on every system:
//
//   child_program exit <status>             exits with that status
//   child_program crash                     dies of an illegal instruction
//   child_program record <file> <arg>...    writes each <arg> and a NUL byte
//                                           to <file>, then exits 0

#include "platform/files.h"
#include "platform/number.h"

#include <cstring>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "exit" && argc == 3) {
        return platform::atol32(argv[2]);
    }
    if (command == "crash") {
        __builtin_trap();
    }
    if (command == "record" && argc >= 3) {
        auto file = platform::openOutput(argv[2]);
        for (int i = 3; file && i < argc; ++i) {
            if (!platform::writeAll(file.get(),
                                    std::string_view(argv[i], std::strlen(argv[i]) + 1))) {
                return 1;
            }
        }
        return file && platform::closeOutput(std::move(file)) ? 0 : 1;
    }
    return 2;
}
