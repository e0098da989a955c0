#pragma once

#include <QApplication>
#include <QStringList>
#include <concepts>
#include <exception>
#include <functional>
#include <utility>

// The application object. It names the installed desktop entry, so that the task bar groups the
// window under it, and gives every window the program's icon. An exception that escapes an
// event handler (or a queued/idle call) is caught here, written to standard error and handed to
// the error reporter, and the message loop goes on.
class VelmoraApplication : public QApplication {
    Q_OBJECT
public:
    using ErrorReporter = std::function<void(const QString& message)>;

    VelmoraApplication(int& argc, char** argv);

    void setErrorReporter(ErrorReporter reporter);
    bool notify(QObject* receiver, QEvent* event) override;

    // Reports an error the way notify() does; for code that catches at its own boundary.
    void reportError(const QString& message);

private:
    ErrorReporter reporter_;
};

// The folder to start in for the program's arguments (without the program's own name): a
// folder given is itself, a file given ("Open with") is the folder that holds it. Empty when
// nothing or nothing existing is given.
QString startFolderFromArguments(const QStringList& arguments);
// The file to make current for the same arguments: the file given, as a full path; empty when
// a folder, nothing or nothing existing is given.
QString startFileFromArguments(const QStringList& arguments);

// Reports an error through the running VelmoraApplication, or on standard error alone when the
// application object is another one.
void reportApplicationError(const QString& message);

// Wraps an event handler so that no exception it throws crosses Qt's signal delivery, which Qt
// leaves undefined: the error is reported and the event loop goes on.
template <class Handler>
auto guardedHandler(Handler handler)
{
    // The constraint lets Qt find how many of a signal's arguments the handler takes.
    return [handler = std::move(handler)](auto&&... arguments)
               requires std::invocable<const Handler&, decltype(arguments)...>
    {
        try {
            handler(std::forward<decltype(arguments)>(arguments)...);
        } catch (const std::exception& error) {
            reportApplicationError(QString::fromUtf8(error.what()));
        } catch (...) {
            reportApplicationError(QStringLiteral("Unknown error"));
        }
    };
}
