// Whole-process time of `wordbrew 50` with the bundled dictionary, against
// starting a trivial program of ours. Each iteration starts one process and
// waits for it; compare the real times.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawn so that each child inherits this process's environment.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace fs = std::filesystem;

namespace {

const fs::path& workDir() {
    // Built on first use: a temporary directory holding a copy of the dictionary, in which every
    // child runs.
    static const fs::path dir = [] {
        fs::path made = fs::temp_directory_path() / "seekmark-process-bench";
        fs::create_directories(made);
        fs::copy_file(DICTIONARY_FILE, made / "dictionary.txt",
                      fs::copy_options::overwrite_existing);
        return made;
    }();
    return dir;
}

void runOnce(const std::string& program, std::vector<std::string> arguments) {
    // The program's own path becomes argv[0]; for wordbrew the list is {path, "50", "out.txt"},
    // then a null terminator.
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        // The pointers stay valid only while `arguments` lives, which covers the spawn below.
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes into workDir before it starts, so relative names such as "out.txt" resolve
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, workDir().c_str());
    posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // Waiting inside the iteration makes each timed iteration span the whole child process; its
    // exit status is not inspected.
    waitpid(child, &status, 0);
}

void BM_Wordbrew50(benchmark::State& state) {
    for (auto _ : state) {
        runOnce(WORDBREW_PROGRAM, {"50", "out.txt"});
    }
}

void BM_TrivialProgram(benchmark::State& state) {
    for (auto _ : state) {
        runOnce(NOOP_PROGRAM, {});
    }
}

// Real time is used because the work happens in a child process, not on the benchmark thread.
BENCHMARK(BM_Wordbrew50)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrivialProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
