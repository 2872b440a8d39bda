#include "platform/process.h"
#include "platform/system.h"

#include "platform/win/wide.h"
#include "platform/windows_text.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace platform {

namespace {

bool isProgramFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The child inherits the standard handles that it is given explicitly.
void makeInheritable(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
}

// A job object that ends every process in it when its last handle closes,
// which happens when this process ends, however it ends. Made once and kept
// for the life of the process (the one piece of state that must outlive a
// call, as the handle must stay open); null when the system refuses one.
HANDLE generatorJob() {
    static HANDLE job = [] {
        HANDLE made = ::CreateJobObjectW(nullptr, nullptr);
        if (made == nullptr) {
            return made;
        }
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (::SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                      sizeof limits) == 0) {
            ::CloseHandle(made);
            return HANDLE{nullptr};
        }
        return made;
    }();
    return job;
}

} // namespace

std::optional<std::string> system::findIn(std::string_view directory, std::string_view name) {
    // PATH may quote a directory that holds a ';'.
    if (directory.size() >= 2 && directory.starts_with('"') && directory.ends_with('"')) {
        directory = directory.substr(1, directory.size() - 2);
    }
    if (directory.empty()) {
        return std::nullopt;
    }
    std::string path(directory);
    if (!path.ends_with('\\') && !path.ends_with('/')) {
        path += '\\';
    }
    path += name;
    if (!isProgramFile(path)) {
        return std::nullopt;
    }
    return path;
}

const char system::PATH_LIST_SEPARATOR = ';';

ProgramRun system::runFound(const std::string& path, std::string_view name,
                            const std::vector<std::string>& arguments) {
    // A child that crashes ends with its exception code; no error dialog or
    // debugger waits for someone to click. The child inherits this mode.
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
                   SEM_NOOPENFILEERRORBOX);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        makeInheritable(standard);
    }
    const std::wstring program = win::widen(path);
    std::wstring line = win::widen(commandLine(name, arguments));

    std::fflush(stdout);
    PROCESS_INFORMATION child{};
    // Suspended until it is in the job, so that nothing it starts escapes.
    if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                         nullptr, nullptr, &startup, &child) == 0) {
        return ProgramRun::Failed;
    }
    HANDLE job = generatorJob();
    if (job != nullptr) {
        ::AssignProcessToJobObject(job, child.hProcess);
    }
    ::ResumeThread(child.hThread);
    ::CloseHandle(child.hThread);
    DWORD status = 1;
    const bool waited = ::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                        ::GetExitCodeProcess(child.hProcess, &status) != 0;
    ::CloseHandle(child.hProcess);
    return waited && status == 0 ? ProgramRun::Succeeded : ProgramRun::Failed;
}

} // namespace platform
