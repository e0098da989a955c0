/*
 * Keeps the program running when an event handler throws, and reads the start folder and file from
 * the arguments. Events pass through notify(), which turns an escaping exception into a message
 * for reportError(); that prints it first and then calls the reporter, if one is set. Code outside
 * the class takes the same path through reportApplicationError().
 */
#include "system/application.h"

#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <exception>

namespace {

QIcon velmoraIcon()
{
    QIcon icon;
    for (const char* size : {"48x48", "128x128", "256x256"})
        icon.addFile(QStringLiteral(":/icons/%1/apps/" VELMORA_APP_ID ".png").arg(QLatin1String(size)));
    return icon;
}

} // namespace

VelmoraApplication::VelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    setWindowIcon(velmoraIcon());
}

void VelmoraApplication::setErrorReporter(ErrorReporter reporter)
{
    reporter_ = std::move(reporter);
}

// Qt cannot carry an exception through its event loop, so this is the last place to stop one
// before it would end the program.
bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportError(QStringLiteral("Unknown error"));
    }
    // The receiver's own result was lost with the exception, so the event counts as not handled.
    return false;
}

void VelmoraApplication::reportError(const QString& message)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
    if (!reporter_)
        return;
    // The reporter runs inside notify()'s handler: an exception from it would end the program.
    try {
        reporter_(message);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    } catch (...) {
        std::fputs("Unknown error\n", stderr);
    }
}

void reportApplicationError(const QString& message)
{
    // The cast gives null both without an application object and with one of another class.
    if (auto* application = qobject_cast<VelmoraApplication*>(QCoreApplication::instance())) {
        application->reportError(message);
        return;
    }
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    std::fflush(stderr);
}

QString startFileFromArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {};
    const QFileInfo given(arguments.constFirst());
    // Only the first argument counts; a relative one is resolved against the current directory.
    return given.exists() && !given.isDir() ? given.absoluteFilePath() : QString();
}

QString startFolderFromArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {};
    const QFileInfo given(arguments.constFirst());
    if (given.isDir())
        return given.absoluteFilePath();
    // An existing file such as /a/b.jpg gives /a.
    if (given.exists())
        return given.absolutePath();
    return {};
}
