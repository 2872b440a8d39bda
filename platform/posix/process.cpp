#include "platform/process.h"
#include "platform/system.h"

#include "platform/posix/signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration): POSIX names it here only.

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Spawn attributes for a generator: the default action of SIGPIPE and
// SIGXFSZ (which this process ignores), the signal mask from before the
// termination signals were held, and a process group of its own.
struct SpawnAttributes {
    posix_spawnattr_t value{};

    explicit SpawnAttributes(const sigset_t& mask) {
        ::posix_spawnattr_init(&value);
        sigset_t defaults;
        ::sigemptyset(&defaults);
        ::sigaddset(&defaults, SIGPIPE);
        ::sigaddset(&defaults, SIGXFSZ);
        ::posix_spawnattr_setsigdefault(&value, &defaults);
        ::posix_spawnattr_setsigmask(&value, &mask);
        ::posix_spawnattr_setpgroup(&value, 0);
        ::posix_spawnattr_setflags(&value, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                               POSIX_SPAWN_SETPGROUP);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&value); }
};

} // namespace

std::optional<std::string> system::findIn(std::string_view directory, std::string_view name) {
    constexpr std::string_view SUFFIX = ".exe";
    std::vector<std::string_view> candidates{name};
    if (name.ends_with(SUFFIX)) {
        candidates.push_back(name.substr(0, name.size() - SUFFIX.size()));
    }
    for (const std::string_view candidate : candidates) {
        std::string path(directory.empty() ? "." : directory);
        path += '/';
        path += candidate;
        if (isExecutableFile(path)) {
            return path;
        }
    }
    return std::nullopt;
}

const char system::PATH_LIST_SEPARATOR = ':';

ProgramRun system::runFound(const std::string& path, std::string_view name,
                            const std::vector<std::string>& arguments) {
    std::string programName(name);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(programName.data());
    std::vector<std::string> copies(arguments);
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    std::fflush(stdout);
    pid_t child = 0;
    {
        // Between the start and the record of its number, a signal would
        // leave the child running: it waits until the number is recorded.
        posix::HeldSignals held;
        const SpawnAttributes attributes(held.previous());
        // In a process group of its own the generator is a background job to
        // the terminal, which `stty tostop` stops when it writes there, and
        // the driver would wait for ever. It inherits SIGTTOU ignored, so its
        // messages are written instead.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN; // NOLINT(cppcoreguidelines-pro-type-union-access)
        struct sigaction previous {};
        ::sigaction(SIGTTOU, &ignore, &previous);
        const int spawned =
            ::posix_spawn(&child, path.c_str(), nullptr, &attributes.value, argv.data(), environ);
        ::sigaction(SIGTTOU, &previous, nullptr);
        if (spawned != 0) {
            return ProgramRun::Failed;
        }
        posix::setRunningGenerator(child);
    }
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    posix::setRunningGenerator(0);
    if (waited < 0) {
        return ProgramRun::Failed;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProgramRun::Succeeded
                                                         : ProgramRun::Failed;
}

} // namespace platform
