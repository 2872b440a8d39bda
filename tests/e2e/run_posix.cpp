// Running a program on POSIX systems: fork, redirect, limit, exec.

#include "workspace.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {

void redirect(const char* path, int flags, int target) {
    const int descriptor = ::open(path, flags, 0644);
    if (descriptor < 0) {
        ::_exit(126);
    }
    ::dup2(descriptor, target);
    ::close(descriptor);
}

// Sends the options' signal to `child` once the file they name exists, or
// when the child has ended meanwhile, not at all.
void signalWhenFileAppears(const Workspace& workspace, const RunOptions& options, pid_t child) {
    while (!workspace.exists(options.signalOnceExists)) {
        siginfo_t ended{};
        if (::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            return;
        }
        ::usleep(5000);
    }
    ::kill(child, options.signal);
}

// Whether the generator that wrote GENERATOR_PID still runs; it is a child of
// the program, not of this process, so it is looked up in /proc (a zombie
// has ended).
bool outlived(const Workspace& workspace) {
    if (!workspace.exists(GENERATOR_PID)) {
        return false;
    }
    const std::string id = workspace.read(GENERATOR_PID);
    const std::string stat = readFile("/proc/" + id + "/stat");
    const std::size_t close = stat.rfind(')');
    const bool running = close != std::string::npos && stat.substr(close + 2, 1) != "Z";
    if (running) {
        ::kill(static_cast<pid_t>(std::stol(id)), SIGKILL);
    }
    return running;
}

} // namespace

std::optional<std::string> lacking(Needs needs) {
    if (needs == Needs::AddressSpaceLimit && SEEKMARK_SANITIZED) {
        return "a sanitizer build cannot start under a reduced address-space limit";
    }
    if (needs == Needs::OptimisedBuild && SEEKMARK_SANITIZED) {
        return "two billion comparisons take minutes in a sanitizer build; the other builds "
               "run this row";
    }
    if (needs == Needs::Terminal && std::system("script -V >/dev/null 2>&1") != 0) {
        return "script(1), which makes a terminal for a command, is not installed";
    }
    if (needs == Needs::AnotherUser && ::geteuid() != 0) {
        return "only tests run as root can run a program as another user";
    }
    if (needs == Needs::Preload && SEEKMARK_SANITIZED) {
        return "a sanitizer's runtime must come first, before any preloaded library";
    }
    return std::nullopt;
}

void makeFifo(const std::filesystem::path& path) {
    if (::mkfifo(path.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
}

const std::string NULL_DEVICE = "/dev/null";

int exitStatus(int status) {
    return status & 0xFF;
}

std::string textLines(const std::string& text) {
    return text;
}

RunResult run(const Workspace& workspace, const std::string& program,
              const std::vector<std::string>& arguments, const RunOptions& options) {
    const std::string outFile = (workspace.captureDir() / "stdout").string();
    const std::string errFile = (workspace.captureDir() / "stderr").string();
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argvStrings.size() + 1);
    for (std::string& argument : argvStrings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string path =
        options.path.empty() ? std::string(PROGRAM_DIR) + ":/usr/bin:/bin" : options.path;
    const bool dropPrivileges = options.unprivileged && ::geteuid() == 0;
    std::string executable = program;
    std::string preload = options.preload;
    if (dropPrivileges) {
        // The unprivileged program must reach its working folder and write in
        // it. The build folder may lie where that user cannot go (a checkout
        // in a private temporary folder), so it runs from a copy beside the
        // working folder, and so does a library preloaded into it.
        fs::permissions(workspace.captureDir(),
                        fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
        fs::permissions(workspace.dir(), fs::perms::all, fs::perm_options::add);
        const auto copyBeside = [&](const std::string& file) {
            const fs::path copy = workspace.captureDir() / fs::path(file).filename();
            fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
            return copy.string();
        };
        executable = copyBeside(program);
        if (!preload.empty()) {
            preload = copyBeside(preload);
        }
    }
    int input[2] = {-1, -1};
    if (options.stdinData) {
        // The data fit in the pipe's buffer, so they can be written up front.
        const std::string& data = *options.stdinData;
        if (::pipe(input) != 0 ||
            ::write(input[1], data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
            throw std::runtime_error("cannot feed standard input");
        }
        ::close(input[1]);
    }
    // Under a file-size limit standard error goes through a pipe, which the
    // limit does not touch; its few lines fit in the pipe's buffer.
    int errors[2] = {-1, -1};
    if (options.fileSize && ::pipe(errors) != 0) {
        throw std::runtime_error("cannot capture standard error");
    }

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(workspace.dir().c_str()) != 0) {
            ::_exit(126);
        }
        if (options.closeStdin) {
            ::close(STDIN_FILENO);
        }
        if (options.closeStdout) {
            ::close(STDOUT_FILENO);
        } else if (options.stdoutTo.empty()) {
            redirect(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
        } else {
            redirect(options.stdoutTo.c_str(), O_WRONLY, STDOUT_FILENO);
        }
        if (errors[1] >= 0) {
            ::dup2(errors[1], STDERR_FILENO);
            ::close(errors[0]);
            ::close(errors[1]);
        } else {
            redirect(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
        }
        if (input[0] >= 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::close(input[0]);
        }
        ::setenv("PATH", path.c_str(), 1);
        if (options.addressSpace != 0) {
            const rlimit limit{static_cast<rlim_t>(options.addressSpace),
                               static_cast<rlim_t>(options.addressSpace)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (!preload.empty()) {
            ::setenv("LD_PRELOAD", preload.c_str(), 1);
        }
        if (options.fileSize) {
            const rlimit limit{static_cast<rlim_t>(*options.fileSize),
                               static_cast<rlim_t>(*options.fileSize)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (dropPrivileges) {
            constexpr uid_t NOBODY = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
                ::_exit(126);
            }
        }
        // A pending alarm survives exec, so this bounds the program's run.
        ::alarm(options.timeoutSeconds);
        ::execv(executable.c_str(), argv.data());
        ::_exit(127);
    }
    if (input[0] >= 0) {
        ::close(input[0]);
    }
    if (options.signal != 0) {
        signalWhenFileAppears(workspace, options, child);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.generatorOutlived = outlived(workspace);
    result.out = readFile(outFile);
    if (errors[0] >= 0) {
        ::close(errors[1]);
        char buffer[4096];
        for (ssize_t got = 0; (got = ::read(errors[0], buffer, sizeof buffer)) > 0;) {
            result.err.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(errors[0]);
    } else {
        result.err = readFile(errFile);
    }
    std::error_code ignored;
    fs::remove(outFile, ignored);
    fs::remove(errFile, ignored);
    return result;
}

} // namespace e2e
