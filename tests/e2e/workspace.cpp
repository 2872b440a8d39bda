#include "workspace.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void redirect(const char* path, int flags, int target) {
    const int descriptor = ::open(path, flags, 0644);
    if (descriptor < 0) {
        ::_exit(126);
    }
    ::dup2(descriptor, target);
    ::close(descriptor);
}

} // namespace

Workspace::Workspace() {
    std::string pattern = (fs::temp_directory_path() / "seekmark-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    root_ = pattern;
    work_ = root_ / "work";
    fs::create_directory(work_);
}

Workspace::~Workspace() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void Workspace::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path(name), std::ios::binary);
    out << content;
}

void Workspace::writeScript(const std::string& name, const std::string& body) const {
    write(name, "#!/bin/sh\n" + body);
    fs::permissions(path(name), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
}

void Workspace::copyDictionary() const {
    fs::copy_file(DICTIONARY_FILE, path("dictionary.txt"));
}

bool Workspace::exists(const std::string& name) const {
    return fs::exists(path(name));
}

std::string Workspace::read(const std::string& name) const {
    return slurp(path(name));
}

std::vector<std::string> Workspace::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string programPath() {
    return std::string(PROGRAM_DIR) + ":/usr/bin:/bin";
}

std::string repeat(char c, std::size_t count) {
    return std::string(count, c);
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
    const std::string path = options.path.empty() ? programPath() : options.path;

    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(workspace.dir().c_str()) != 0) {
            ::_exit(126);
        }
        if (options.closeStdout) {
            ::close(STDOUT_FILENO);
        } else if (options.stdoutTo.empty()) {
            redirect(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
        } else {
            redirect(options.stdoutTo.c_str(), O_WRONLY, STDOUT_FILENO);
        }
        redirect(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
        ::setenv("PATH", path.c_str(), 1);
        if (options.addressSpace != 0) {
            const rlimit limit{options.addressSpace, options.addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        // A pending alarm survives exec, so this bounds the program's run.
        ::alarm(options.timeoutSeconds);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = slurp(outFile);
    result.err = slurp(errFile);
    std::error_code ignored;
    fs::remove(outFile, ignored);
    fs::remove(errFile, ignored);
    return result;
}

} // namespace e2e
