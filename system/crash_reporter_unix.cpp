/*
 * Turns a fatal signal into a text report with a backtrace, written to standard error and then to
 * a file, before the signal ends the process. Installing first prepares what the handler needs,
 * namely the path, a separate stack and a loaded unwinder, and only then registers the handler.
 * The path is shared through static storage; while it is empty, only standard error gets the
 * report.
 */
#include "system/crash_reporter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace {

// A signal handler can reach only static storage and may make only async-signal-safe calls,
// so the report's path and the handler's own stack are prepared here at install time.
char reportPath[PATH_MAX];
// Lets the handler run on the installing thread even when the fault came from exhausting its
// normal stack.
alignas(16) char alternateStack[64 * 1024];

constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};
constexpr int kMaxFrames = 64;

void writeAll(int fd, const char* data, std::size_t length)
{
    // write() may take fewer bytes than asked, so the loop goes on with the rest; an error or zero
    // ends the attempt.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text)
{
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, int number)
{
    char digits[16];
    std::size_t start = sizeof digits;
    // Negating as unsigned stays defined for the lowest int, whose magnitude no int can hold.
    // Digits fill the buffer from its end: 11 puts a '1' at index 15 and at 14, and two bytes from
    // 14 are written.
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        digits[--start] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (number < 0)
        digits[--start] = '-';
    writeAll(fd, digits + start, sizeof digits - start);
}

const char* signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGBUS: return "SIGBUS";
    default: return "signal";
    }
}

void writeReport(int fd, int signal, void* const* frames, int frameCount)
{
    writeText(fd, "Velmora crashed: fatal signal ");
    writeNumber(fd, signal);
    writeText(fd, " (");
    writeText(fd, signalName(signal));
    writeText(fd, ")\nBacktrace:\n");
    // Writes straight to the descriptor, without the malloc that backtrace_symbols() needs.
    backtrace_symbols_fd(frames, frameCount, fd);
}

void writeReportFile(int signal, void* const* frames, int frameCount)
{
    if (reportPath[0] == '\0')
        return;
    const int fd = ::open(reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    writeReport(fd, signal, frames, frameCount);
    ::close(fd);
    writeText(STDERR_FILENO, "Crash report written to ");
    writeText(STDERR_FILENO, reportPath);
    writeText(STDERR_FILENO, "\n");
}

extern "C" void onFatalSignal(int signal)
{
    void* frames[kMaxFrames];
    const int frameCount = backtrace(frames, kMaxFrames);
    // Standard error comes first, so this report does not depend on the file being opened.
    writeReport(STDERR_FILENO, signal, frames, frameCount);
    writeReportFile(signal, frames, frameCount);
    // The handler was reset to the default action on entry; the signal, blocked while the
    // handler runs, ends the process once the handler returns.
    std::raise(signal);
}

QString stateFolder()
{
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is treated as if it were unset.
    const QString base = !configured.isEmpty() && QDir::isAbsolutePath(configured)
                             ? configured
                             : QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir(base).filePath(QStringLiteral("Zelq"));
}

void prepareReportPath()
{
    const QString folder = stateFolder();
    if (!QDir().mkpath(folder))
        return;
    // The time is that of installation, not of the crash; the process id separates runs started
    // within the same second.
    const QString name = QStringLiteral("crash-%1-%2.log")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
                             .arg(QCoreApplication::applicationPid());
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
    // Strictly less leaves room for the terminating zero, which is copied too; a longer path
    // leaves reportPath empty.
    if (path.size() < qsizetype(sizeof reportPath))
        std::memcpy(reportPath, path.constData(), std::size_t(path.size()) + 1);
}

void installAlternateStack()
{
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
}

} // namespace

void installCrashReporter()
{
    prepareReportPath();
    installAlternateStack();
    // The first backtrace() loads the unwinder, which must not happen inside the handler.
    void* frame = nullptr;
    backtrace(&frame, 1);

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    // SA_ONSTACK selects the alternate stack, and SA_RESETHAND keeps the signal raised again from
    // re-entering the handler.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : kFatalSignals)
        sigaction(signal, &action, nullptr);
}
