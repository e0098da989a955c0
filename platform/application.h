#pragma once

#include <QApplication>
#include <QStringList>
#include <functional>

// The application object. It names the installed desktop entry, so that the task bar groups the
// window under it, and gives every window the program's icon. An exception that escapes an event handler (or a queued/idle call)
// is caught here, written to standard error and handed to the error reporter, and the message
// loop goes on.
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

// Installs handlers for fatal signals that write a report with a backtrace to standard error
// and to a file under ${XDG_STATE_HOME:-$HOME/.local/state}/Zelq/, then end the process.
void installCrashReporter();
