#include "system/crash_reporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

namespace {

// The filter runs after the fault with the heap in an unknown state, so the report's path is
// prepared at install time and the report is written with plain Win32 calls.
wchar_t reportPath[MAX_PATH];
constexpr USHORT kMaxFrames = 62;

void writeAll(HANDLE handle, const char* data, DWORD length)
{
    DWORD written = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        WriteFile(handle, data, length, &written, nullptr);
}

void writeReport(HANDLE handle, const char* cause, void* const* frames, USHORT frameCount)
{
    char line[128];
    int length = std::snprintf(line, sizeof line, "Velmora crashed: %s\nBacktrace:\n", cause);
    writeAll(handle, line, DWORD(length));
    // Each frame as module+offset, which a map file or the matching build turns into a function.
    for (USHORT i = 0; i < frameCount; ++i) {
        HMODULE module = nullptr;
        char path[MAX_PATH] = "?";
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCSTR>(frames[i]), &module))
            GetModuleFileNameA(module, path, sizeof path);
        const char* name = std::strrchr(path, '\\');
        name = name ? name + 1 : path;
        const auto offset = reinterpret_cast<const char*>(frames[i]) - reinterpret_cast<const char*>(module);
        length = std::snprintf(line, sizeof line, "#%u %.80s+0x%llx\n", unsigned(i), name,
                               static_cast<unsigned long long>(offset));
        writeAll(handle, line, DWORD(length));
    }
}

void reportCrash(const char* cause)
{
    void* frames[kMaxFrames];
    const USHORT frameCount = CaptureStackBackTrace(1, kMaxFrames, frames, nullptr);
    writeReport(GetStdHandle(STD_ERROR_HANDLE), cause, frames, frameCount);
    if (reportPath[0] == L'\0')
        return;
    const HANDLE file = CreateFileW(reportPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    writeReport(file, cause, frames, frameCount);
    CloseHandle(file);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info)
{
    char cause[64];
    std::snprintf(cause, sizeof cause, "exception 0x%08lx",
                  static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
    reportCrash(cause);
    // The report is written: end here with the exception's code rather than open the system's
    // crash dialog (or, under wine, its debugger) over a window that can no longer answer.
    return EXCEPTION_EXECUTE_HANDLER;
}

extern "C" void onAbort(int)
{
    reportCrash("abort");
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void prepareReportPath()
{
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("Zelq"));
    if (!QDir().mkpath(folder))
        return;
    const QString name = QStringLiteral("crash-%1-%2.log")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(QCoreApplication::applicationPid());
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(name));
    if (path.size() < MAX_PATH)
        reportPath[path.toWCharArray(reportPath)] = L'\0';
}

} // namespace

void installCrashReporter()
{
    prepareReportPath();
    SetUnhandledExceptionFilter(onUnhandledException);
    std::signal(SIGABRT, onAbort);
}
