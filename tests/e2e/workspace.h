#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A fresh temporary working folder, removed with everything in it at the end
// of the test. Captured output lives beside it, not in it, so that the folder
// holds only what the programs under test left there.
class Workspace {
  public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    [[nodiscard]] const std::filesystem::path& dir() const { return work_; }
    [[nodiscard]] std::filesystem::path captureDir() const { return root_; }
    // The path of `name` (UTF-8) in the working folder.
    [[nodiscard]] std::filesystem::path path(const std::string& name) const {
        return work_ / std::u8string(name.begin(), name.end());
    }

    void write(const std::string& name, const std::string& content) const;
    void copyDictionary() const;
    // Puts the fake generator into the folder as `file`, to be run under the
    // name `program` ("flipbrew.exe"), following `plan` (see fake_generator.cpp).
    void installFake(const std::string& file, const std::string& program,
                     const std::string& plan) const;

    [[nodiscard]] bool exists(const std::string& name) const;
    [[nodiscard]] std::string read(const std::string& name) const;
    // The names of every entry in the working folder (UTF-8), sorted.
    [[nodiscard]] std::vector<std::string> files() const;

  private:
    std::filesystem::path root_;
    std::filesystem::path work_;
};

// Lines of a fake generator's plan.
[[nodiscard]] std::string writes(const std::string& file, const std::string& bytes);
[[nodiscard]] std::string removes(const std::string& file);
[[nodiscard]] std::string exits(const std::string& file, int status);
[[nodiscard]] std::string crashes(const std::string& file);
// Writes the generator's process id to GENERATOR_PID, then sleeps for
// `milliseconds`: a generator to end while it runs.
[[nodiscard]] std::string sleeps(const std::string& file, int milliseconds);

inline const std::string GENERATOR_PID = "generator.pid";

struct RunOptions {
    // Where standard output goes: "" captures it, anything else is opened
    // for writing in its place ("/dev/full", say).
    std::string stdoutTo;
    bool closeStdout = false;
    bool closeStdin = false;
    // Fed to the program's standard input through a pipe (at most 64 KiB).
    std::optional<std::string> stdinData;
    // PATH for the program; "" means the built programs' folder, then /usr/bin:/bin.
    std::string path;
    // A limit on the address space in bytes, 0 for none.
    std::uint64_t addressSpace = 0;
    // A limit on the size of any file the program writes (0 allowed).
    std::optional<std::uint64_t> fileSize;
    // Runs the program as the unprivileged user "nobody" when the tests run
    // as root, so that file permissions apply to it.
    bool unprivileged = false;
    // A program still running after this long is killed, which shows as
    // status TIMED_OUT.
    unsigned timeoutSeconds = 60;
    // When nonzero, this signal is sent to the program as soon as the file
    // `signalOnceExists` appears in the working folder. On Windows, which
    // has no signals, the program is ended with TerminateProcess and exit
    // code 128 + the signal number, the status it shows on POSIX systems.
    int signal = 0;
    std::string signalOnceExists = GENERATOR_PID;
    // A shared library to preload into the program (POSIX systems).
    std::string preload;
};

inline constexpr int TIMED_OUT = 128 + 14;

struct RunResult {
    std::string out;
    std::string err;
    // The exit status (see exitStatus), or on POSIX systems 128 + the signal
    // number when a signal ended the program.
    int status = -1;
    // True when the generator that wrote GENERATOR_PID was still running
    // once the program had ended (it is then ended by the runner).
    bool generatorOutlived = false;
};

// What a test needs of the system it runs on, beyond running programs.
enum class Needs {
    Nothing,
    // An address-space limit, to make allocations fail.
    AddressSpaceLimit,
    // A limit on the size of the files a program writes, to make writes fail.
    FileSizeLimit,
    // Files under /dev and /proc: devices, standard streams by name.
    DeviceFiles,
    // Runs without privileges, so that permission bits apply.
    Permissions,
    // Runs as a user other than the one who owns the workspace's files.
    AnotherUser,
    // Symbolic links and permission bits on the files a program replaces.
    LinksAndPermissionBits,
    // Named pipes (FIFOs) in the file system.
    Fifos,
    // Generators found under their names without ".exe".
    BareProgramNames,
    // File names with any character but '/' and NUL.
    AnyFileNameCharacter,
    // A library preloaded into the program that replaces some of the calls
    // it makes to the system (the clock's, fsync).
    Preload,
    // A terminal of its own, made by script(1), whose settings the test sets.
    Terminal,
    // An optimised build: billions of comparisons take minutes in a sanitizer
    // build on a loaded machine.
    OptimisedBuild,
};

// Nullopt when this system can give the test what it needs; otherwise the
// reason why not, for the skip message.
[[nodiscard]] std::optional<std::string> lacking(Needs needs);

// The status that run() reports for a program whose main returns `status`:
// on POSIX systems its low 8 bits, on Windows all 32 of them.
[[nodiscard]] int exitStatus(int status);

// The file that discards what is written to it: "/dev/null" or "NUL".
extern const std::string NULL_DEVICE;

// Makes a FIFO at `path`, where the system has them (see Needs::Fifos).
void makeFifo(const std::filesystem::path& path);

// Text as a program writes it on this system's standard output and error and
// in its result file: each line feed as CR LF on Windows, unchanged elsewhere.
[[nodiscard]] std::string textLines(const std::string& text);

// A file's whole contents, read as bytes; empty when it cannot be read.
[[nodiscard]] std::string readFile(const std::filesystem::path& file);

// Runs `program` with `arguments` (no shell) in the workspace's folder.
[[nodiscard]] RunResult run(const Workspace& workspace, const std::string& program,
                            const std::vector<std::string>& arguments,
                            const RunOptions& options = {});

} // namespace e2e
