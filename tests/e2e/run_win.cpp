// Running a program on Windows: CreateProcessW with its standard handles
// redirected to files, and a time limit.

#include "workspace.h"

#include "platform/win/wide.h"
#include "platform/windows_text.h"

#include <stdexcept>
#include <string>
#include <windows.h>

namespace fs = std::filesystem;

namespace e2e {

namespace {

using platform::win::widen;

// A handle that the child inherits.
HANDLE openInherited(const std::wstring& path, DWORD access, DWORD disposition) {
    // The TRUE field makes the handle inheritable, which is what lets CreateProcessW, called with
    // handle inheritance on, hand it to the child as a standard handle. The share flags let the
    // test open, read or delete the same file while this handle is still open. On failure
    // CreateFileW gives INVALID_HANDLE_VALUE, and run's closing loop skips that value.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring systemFolder() {
    // The buffer starts zeroed, so if GetSystemDirectoryW fails and writes nothing, the function
    // returns an empty string.
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    // The wstring is built up to the first NUL, so any unused part of the buffer is dropped.
    return folder;
}

// Sets PATH for the children started while it lives.
class SearchPath {
  public:
    // The first call, with no buffer, returns the size PATH needs including its NUL, or 0 if PATH
    // is unset. The second call returns the count it copied without the NUL, and the resize trims
    // to that. For PATH "C:\a", the first call gives 5 and the second gives 4.
    explicit SearchPath(const std::wstring& path) {
        const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
        previous_.resize(size);
        previous_.resize(::GetEnvironmentVariableW(L"PATH", previous_.data(), size));
        ::SetEnvironmentVariableW(L"PATH", path.c_str());
    }
    // The class cannot be copied, so the old PATH is restored exactly once.
    SearchPath(const SearchPath&) = delete;
    SearchPath& operator=(const SearchPath&) = delete;
    // A child takes its environment when CreateProcessW runs, so PATH only has to hold until the
    // child has started; it is restored when run returns.
    ~SearchPath() { ::SetEnvironmentVariableW(L"PATH", previous_.c_str()); }

  private:
    // Holds PATH as it was before the constructor changed it.
    std::wstring previous_;
};

// Ends the program as a signal would, once the file the options name exists.
void endWhenFileAppears(const Workspace& workspace, const RunOptions& options, HANDLE process) {
    // GetTickCount64 counts milliseconds, so a timeout of 10 seconds puts the deadline 10000 ms
    // from now.
    const auto deadline = ::GetTickCount64() + options.timeoutSeconds * 1000ULL;
    // The loop has no body and polls in 10 ms waits. It stops when the named file appears, when
    // the deadline passes, or when the process has ended on its own. The exit code is 128 plus the
    // signal number, so signal 2 gives 130.
    while (!workspace.exists(options.signalOnceExists) && ::GetTickCount64() < deadline &&
           ::WaitForSingleObject(process, 10) == WAIT_TIMEOUT) {
    }
    ::TerminateProcess(process, static_cast<UINT>(128 + options.signal));
}

// Whether the generator that wrote GENERATOR_PID still runs. The job object
// ends it as the program's process goes away, which may take a moment.
bool outlived(const Workspace& workspace) {
    // A missing or empty GENERATOR_PID file means no generator recorded its id, so nothing can
    // have outlived the run.
    const std::string written =
        workspace.exists(GENERATOR_PID) ? workspace.read(GENERATOR_PID) : "";
    if (written.empty()) {
        return false;
    }
    // std::stoul throws if the file does not start with a number.
    const auto id = static_cast<DWORD>(std::stoul(written));
    // OpenProcess gives null when no process with that id can be opened, which counts here as not
    // running.
    HANDLE generator = ::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
    if (generator == nullptr) {
        return false;
    }
    constexpr DWORD GRACE_MILLISECONDS = 3000;
    // The generator gets up to three seconds to end. If it is still running after that, it is
    // reported and then terminated, so it cannot linger into later runs.
    const bool running = ::WaitForSingleObject(generator, GRACE_MILLISECONDS) == WAIT_TIMEOUT;
    if (running) {
        ::TerminateProcess(generator, 1);
    }
    ::CloseHandle(generator);
    return running;
}

} // namespace

// A reason string means Windows cannot meet the need, and the tests below skip the row with it.
// Nothing and OptimisedBuild give no reason here.
std::optional<std::string> lacking(Needs needs) {
    switch (needs) {
    case Needs::Nothing:
        return std::nullopt;
    case Needs::AddressSpaceLimit:
        return "Windows has no address-space limit to make an allocation fail";
    case Needs::FileSizeLimit:
        return "Windows has no file-size limit to make a write fail";
    case Needs::DeviceFiles:
        return "Windows has no /dev or /proc files (/dev/full, /dev/stdin, /proc/self)";
    case Needs::Permissions:
    // Both needs depend on file permissions, so they share one reason.
    case Needs::AnotherUser:
        return "file permissions: wine runs every program with the rights of its Unix user, "
               "root here, and a Windows program cannot drop them";
    case Needs::LinksAndPermissionBits:
        return "symbolic links and permission bits are POSIX file-system features";
    case Needs::Fifos:
        return "Windows has no FIFOs in the file system";
    case Needs::BareProgramNames:
        return "Windows starts a generator only under its name with \".exe\"";
    case Needs::AnyFileNameCharacter:
        return "a Windows file name cannot hold < > : \" | ? * or \\";
    case Needs::OptimisedBuild:
        return std::nullopt;
    case Needs::Terminal:
        return "no script(1) or stty(1) to give a Windows program a terminal of its own";
    case Needs::Preload:
        return "no library can be preloaded into a Windows program to replace its calls";
    }
    // This is reached only by a value that matches none of the enumerators.
    return std::nullopt;
}

// This always throws. The row that creates a FIFO carries Needs::Fifos, for which lacking gives a
// reason.
void makeFifo(const std::filesystem::path& /*path*/) {
    throw std::logic_error("no FIFOs on Windows");
}

// NUL is the Windows name for the null device; the "result is the null device" row passes it as
// the result file.
const std::string NULL_DEVICE = "NUL";

// On Windows the process exit code is the status itself, so it is returned unchanged.
int exitStatus(int status) {
    return status;
}

// Expected text goes through platform::withCrLf so that it can be compared with the line ends a
// Windows program writes.
std::string textLines(const std::string& text) {
    return platform::withCrLf(text);
}

RunResult run(const Workspace& workspace, const std::string& program,
              const std::vector<std::string>& arguments, const RunOptions& options) {
    // These options depend on POSIX mechanisms: input fed through a pipe, stdout sent elsewhere,
    // resource limits, another user and preloading. Any of them stops the run with
    // invalid_argument before a child starts.
    if (options.stdinData || !options.stdoutTo.empty() || options.addressSpace != 0 ||
        options.fileSize || options.unprivileged || !options.preload.empty()) {
        throw std::invalid_argument("run option not available on Windows");
    }
    const fs::path outFile = workspace.captureDir() / "stdout";
    const fs::path errFile = workspace.captureDir() / "stderr";
    // The command line is kept in a mutable wstring because CreateProcessW may write into its
    // lpCommandLine buffer.
    std::wstring line = widen(platform::commandLine(program, arguments));
    // A row's own PATH names POSIX folders; its Windows counterpart, without
    // the built programs, is the system folder.
    const SearchPath path(options.path.empty() ? widen(PROGRAM_DIR) : systemFolder());

    // When standard input is to be closed, the child gets a null handle. Otherwise it reads NUL
    // and sees end of file at once.
    HANDLE input =
        options.closeStdin ? nullptr : openInherited(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE output = options.closeStdout
                        ? nullptr
                        : openInherited(outFile.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    // Standard error is always captured, whatever the options say.
    HANDLE errors = openInherited(errFile.wstring(), GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without STARTF_USESTDHANDLES, CreateProcessW would ignore the three handles below.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION child{};
    // wine now and then fails to start a process while the previous one is
    // still being torn down; a few tries tell that apart from a real fault.
    constexpr int TRIES = 3;
    bool started = false;
    DWORD error = 0;
    // With three tries and 500 ms between them, a start that keeps failing adds about one second
    // before the error is thrown.
    for (int attempt = 0; attempt < TRIES && !started; ++attempt) {
        if (attempt != 0) {
            ::Sleep(500);
        }
        // Handle inheritance is on, so the redirected files reach the child. The child runs in the
        // workspace folder, so relative file names in the arguments resolve there.
        started =
            ::CreateProcessW(widen(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                             nullptr, workspace.dir().wstring().c_str(), &startup, &child) != 0;
        // Only the error of the last failed try is kept for the message.
        error = started ? 0 : ::GetLastError();
    }
    // The parent closes its copies whether or not the start worked, so no file stays open on a
    // failure. The child keeps its own inherited handles, and the capture files can later be read
    // and removed.
    for (HANDLE handle : {input, output, errors}) {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle);
        }
    }
    if (!started) {
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) +
                                 ")");
    }
    ::CloseHandle(child.hThread);
    // In signal rows the process is ended early, with code 128 plus the signal, once the file it
    // waits for appears.
    if (options.signal != 0) {
        endWhenFileAppears(workspace, options, child.hProcess);
    }
    // The timeout is in milliseconds. After TerminateProcess, the infinite wait makes sure the
    // exit code read next is the final TIMED_OUT.
    if (::WaitForSingleObject(child.hProcess, options.timeoutSeconds * 1000) == WAIT_TIMEOUT) {
        ::TerminateProcess(child.hProcess, TIMED_OUT);
        ::WaitForSingleObject(child.hProcess, INFINITE);
    }
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    ::CloseHandle(child.hProcess);

    RunResult result;
    result.status = static_cast<int>(status);
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    // This check runs only after the child has ended, since the job object ends the generator
    // together with it.
    result.generatorOutlived = outlived(workspace);
    // Removal errors are ignored, so a capture file that was never created does not make the run
    // fail.
    std::error_code ignored;
    fs::remove(outFile, ignored);
    fs::remove(errFile, ignored);
    return result;
}

} // namespace e2e
