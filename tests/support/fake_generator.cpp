// A stand-in for a generator program, driven by a plan file, so that tests
// can make a generator misbehave in any way without a shell.
//
// Started under the name N (its argument 0, "flipbrew.exe" say), it appends N
// and each argument, one per line, to "args.log" in the working folder, then
// carries out the lines of "N.plan" there, in order. Each line is
//
//   <file> write <hex bytes>   writes those bytes (none when absent) to <file>
//   <file> remove              removes <file>
//   <file> exit <status>       ends with that exit status
//   <file> crash               ends by a memory access fault
//   <file> sleep <ms>          writes its process id to "generator.pid"
//                              (whole, by a rename), then sleeps that long
//
// and applies only when <file> is one of the arguments, or is "*". Without a
// plan, or at its end, the program exits with status 0.
//
// The process tests run it too, as the child whose arguments, exit status
// and crash they check.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string decodeHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

[[noreturn]] void crash() {
    int* volatile nowhere = nullptr;
    // cppcheck-suppress nullPointer ; the fault is the point
    *nowhere = 1;
    std::abort();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    {
        std::ofstream log("args.log", std::ios::binary | std::ios::app);
        for (const std::string& argument : arguments) {
            log << argument << '\n';
        }
    }
    std::ifstream plan(arguments[0] + ".plan", std::ios::binary);
    for (std::string line; std::getline(plan, line);) {
        std::istringstream fields(line);
        std::string file;
        std::string verb;
        std::string operand;
        fields >> file >> verb >> operand;
        const bool applies = file == "*" || std::find(arguments.begin() + 1, arguments.end(),
                                                      file) != arguments.end();
        if (!applies) {
            continue;
        }
        if (verb == "write") {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << decodeHex(operand);
        } else if (verb == "remove") {
            std::filesystem::remove(file);
        } else if (verb == "exit") {
            return std::stoi(operand);
        } else if (verb == "crash") {
            crash();
        } else if (verb == "sleep") {
            std::ofstream("generator.pid.new") << ::getpid();
            std::filesystem::rename("generator.pid.new", "generator.pid");
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(operand)));
        }
    }
    return 0;
}
