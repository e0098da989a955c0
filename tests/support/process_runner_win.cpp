/*
 * Runs a child process with CreateProcessW and captures its two output streams through pipes.
 * runProcess joins the quoted arguments into one command line, lets the child inherit the write
 * ends, closes its own copies, and reads both pipes at once, error output on a second thread,
 * before it waits for the exit code. Handle closes what it holds on every return.
 */
#include "process_runner.h"

#include <functional>
#include <thread>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace fixture {

namespace {

std::wstring wide(const std::string& utf8)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring text(std::size_t(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), length);
    return text;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds blanks
// or quotes, a quote escaped by a backslash, backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument)
{
    // An empty argument needs its quotes, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three: two stand for the backslash, the third
        // escapes the quote. Before other characters the count stays the same.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text.push_back(c);
    }
    text.append(2 * backslashes, L'\\');
    text.push_back(L'"');
    return text;
}

class Handle {
public:
    Handle() = default;
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE* out() { return &handle_; }
    HANDLE get() const { return handle_; }
    void reset()
    {
        if (handle_)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

void readAll(HANDLE pipe, std::string& into)
{
    char buffer[4096];
    DWORD got = 0;
    // Once all write ends are closed and the data is read, ReadFile fails, which ends the loop.
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
        into.append(buffer, got);
}

} // namespace

// A Windows program started here is already inside whatever runs this one (wine runs the
// children of its programs itself), so no emulator is put in front of it.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::wstring commandLine = quoted(wide(program));
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));

    ProcessResult result;
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite, input;
    if (!::CreatePipe(outRead.out(), outWrite.out(), &inherited, 0)
        || !::CreatePipe(errRead.out(), errWrite.out(), &inherited, 0))
        return result;
    ::SetHandleInformation(outRead.get(), HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead.get(), HANDLE_FLAG_INHERIT, 0);
    *input.out() = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING,
                                 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = outWrite.get();
    startup.hStdError = errWrite.get();
    PROCESS_INFORMATION process{};
    const std::wstring application = wide(program);
    // CreateProcessW may change the command line in place, so it gets a writable buffer.
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &process))
        return result;
    Handle processHandle, threadHandle;
    *processHandle.out() = process.hProcess;
    *threadHandle.out() = process.hThread;
    // With these copies open the reads below would never see the end of the output.
    outWrite.reset();
    errWrite.reset();

    // A child that fills one pipe while only the other is read would hang, so each has its own
    // reader. The thread writes into result, so it must be joined before the return.
    std::thread errors(readAll, errRead.get(), std::ref(result.standardError));
    readAll(outRead.get(), result.standardOutput);
    errors.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    result.exited = ::GetExitCodeProcess(process.hProcess, &status) != 0;
    result.status = result.exited ? int(status) : -1;
    return result;
}

} // namespace fixture
