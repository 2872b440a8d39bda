#include "platform/process.h"

#include "platform/win/wide.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace platform {

namespace {

bool isProgramFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(win::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::string> findIn(std::string_view directory, std::string_view name) {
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
    if (isProgramFile(path)) {
        return path;
    }
    return std::nullopt;
}

// Appends `argument` as the C runtime's command-line parser will split it
// back: bare when it holds no blank, tab or quote, and otherwise in quotes,
// with each quote escaped and the backslashes before a quote (or before the
// closing quote) doubled, so that every character reaches the child as is.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring commandLine(std::string_view name, const std::vector<std::string>& arguments) {
    std::wstring line;
    appendQuoted(line, win::widen(name));
    for (const std::string& argument : arguments) {
        line += L' ';
        appendQuoted(line, win::widen(argument));
    }
    return line;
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

std::optional<std::string> findProgram(std::string_view name, const char* searchPath) {
    if (auto here = findIn(".", name)) {
        return here;
    }
    std::string_view rest = searchPath != nullptr ? searchPath : "";
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        if (auto found = findIn(rest.substr(0, semicolon), name)) {
            return found;
        }
        if (semicolon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(semicolon + 1);
    }
    return std::nullopt;
}

ProgramRun runProgram(std::string_view name, const std::vector<std::string>& arguments) {
    const auto path = findProgram(name, std::getenv("PATH"));
    if (!path) {
        return ProgramRun::NotFound;
    }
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
    const std::wstring program = win::widen(*path);
    std::wstring line = commandLine(name, arguments);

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
