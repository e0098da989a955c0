/*
 * Tests how the application object deals with exceptions thrown in event handlers, and how the
 * crash reporter deals with a fatal signal. In-process tests queue a failing call, let the event
 * loop run and look at what the error reporter received. Tests of standard error, exit status and
 * crash files start this same binary again with a mode argument, which main() checks before it
 * would run any test. init() installs a collecting reporter for each test and cleanup() takes it
 * away again.
 */
#include "system/application.h"
#include "system/crash_reporter.h"
#include "system/message_pump.h"
#include "scripted_dialogs.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <QStandardPaths>
#include <windows.h>
#endif

namespace {

// Modes in which the test binary runs as a child process of a test.
const char kCrashMode[] = "--crash-on-purpose";
const char kErrorMode[] = "--throw-in-handler";

// The Chinese characters make the tests notice if the UTF-8 text from what() is damaged on its way
// to the reporter or to standard error.
const QString kErrorText = QStringLiteral("無法讀取 a.jpg");

int crashOnPurpose()
{
    // Must come before the fault, or no report would be written.
    installCrashReporter();
#ifdef Q_OS_WIN
    // What a stray pointer raises there; raise(SIGSEGV) would only end the program quietly.
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
#else
    std::raise(SIGSEGV);
#endif
    // Reached only if the fault did not end the process. The parent would then see a normal exit,
    // and its check for CrashExit would fail.
    return 0;
}

// Throws from a queued call, then quits from a later one: exit code 0 shows the loop went on.
int throwInHandler(int& argc, char** argv)
{
    VelmoraApplication app(argc, argv);
    QTimer::singleShot(0, &app, [] { throw std::runtime_error(kErrorText.toStdString()); });
    QTimer::singleShot(0, &app, [&app] { app.quit(); });
    return app.exec();
}

// Runs this binary again in the given mode. The child keeps the parent's environment except for
// two variables: the state folder, which leads its crash report into the test's temporary folder
// outside Windows, and the Qt platform, which lets it run without a display.
void startChild(QProcess& child, const char* mode, const QString& stateHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
}

} // namespace

class TestApplication : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exceptionFromHandlerReachesReporterAndLoopGoesOn_data();
    void exceptionFromHandlerReachesReporterAndLoopGoesOn();
    void reporterCanShowTheErrorThroughDialogs();
    void errorIsWrittenToStandardErrorAndProgramEndsNormally();
    void fatalSignalWritesCrashReportWithBacktrace();
    void messagePumpRunsPendingEvents();
    void windowsPluginsLoad_data();
    void windowsPluginsLoad();

private:
    // The cast holds because main() creates a VelmoraApplication before it runs the tests.
    VelmoraApplication* application() const { return static_cast<VelmoraApplication*>(qApp); }
    QStringList reported_;
};

void TestApplication::init()
{
    reported_.clear();
    application()->setErrorReporter([this](const QString& message) { reported_.append(message); });
}

void TestApplication::cleanup()
{
    // The reporters refer to the test object or to a test's local variables, so none may stay
    // installed once its test is over.
    application()->setErrorReporter({});
}

void TestApplication::exceptionFromHandlerReachesReporterAndLoopGoesOn_data()
{
    QTest::addColumn<bool>("standardException");
    QTest::addColumn<bool>("fromTimer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("std::exception, queued call") << true << false << kErrorText;
    QTest::newRow("std::exception, timer") << true << true << kErrorText;
    QTest::newRow("other exception, queued call") << false << false << QStringLiteral("Unknown error");
}

void TestApplication::exceptionFromHandlerReachesReporterAndLoopGoesOn()
{
    QFETCH(bool, standardException);
    QFETCH(bool, fromTimer);
    QFETCH(QString, expected);

    // An int has no what() to read, so the row that throws 42 expects the fixed text "Unknown
    // error".
    auto fail = [standardException] {
        if (standardException)
            throw std::runtime_error(kErrorText.toStdString());
        throw 42;
    };
    QTimer timer;
    // A repeating timer with interval 0 would throw again on each pass of the loop, and more than
    // one message could be reported.
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, fail);
    if (fromTimer)
        timer.start(0);
    else
        QMetaObject::invokeMethod(this, fail, Qt::QueuedConnection);
    // Set by an event of its own, queued after the failing one is set up. It becomes true only if
    // the event loop still delivers events.
    bool laterEventRan = false;
    QTimer::singleShot(0, this, [&laterEventRan] { laterEventRan = true; });

    QTRY_VERIFY(laterEventRan);
    // Waits as well, since the timer may fire after the later event.
    QTRY_COMPARE(reported_.size(), 1);
    QCOMPARE(reported_.constFirst(), expected);
}

void TestApplication::reporterCanShowTheErrorThroughDialogs()
{
    ScriptedDialogs dialogs;
    QWidget window;
    // This replaces the collecting reporter from init(), so reported_ stays empty in this test.
    application()->setErrorReporter([&](const QString& message) { dialogs.error(&window, message); });
    QMetaObject::invokeMethod(this, [] { throw std::runtime_error("disk full"); }, Qt::QueuedConnection);
    QTRY_COMPARE(dialogs.count(ScriptedDialogs::Kind::Error), 1);
    QCOMPARE(dialogs.calls.constFirst().text, QStringLiteral("disk full"));
    QCOMPARE(dialogs.calls.constFirst().owner, &window);
}

void TestApplication::errorIsWrittenToStandardErrorAndProgramEndsNormally()
{
    QTemporaryDir stateHome;
    QProcess child;
    startChild(child, kErrorMode, stateHome.path());
    QVERIFY(child.waitForFinished());
    // The child's handler threw, yet the process must end through quit() with code 0, and the
    // message must still appear on standard error.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(QString::fromUtf8(child.readAllStandardError()).contains(kErrorText));
}

void TestApplication::fatalSignalWritesCrashReportWithBacktrace()
{
    QTemporaryDir stateHome;
    QProcess child;
    startChild(child, kCrashMode, stateHome.path());
    QVERIFY(child.waitForStarted());
    // The process id is available only while the child runs, so it is read between
    // waitForStarted() and waitForFinished().
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished());
    // The reporter may write its report but must not turn the crash into an ordinary exit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString standardError = QString::fromUtf8(child.readAllStandardError());
#ifdef Q_OS_WIN
    const QString cause = QStringLiteral("exception 0xc0000005");
    // Windows keeps the report in the user's local application data, named with the process id.
    const QDir reportFolder(QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                .filePath(QStringLiteral("Zelq")));
    // This folder is not the test's own and may hold other reports. The process id in the pattern
    // picks out the one this child wrote.
    const QString reportPattern = QStringLiteral("crash-*-%1.log").arg(pid);
#else
    Q_UNUSED(pid);
    const QString cause = QStringLiteral("fatal signal %1 (SIGSEGV)").arg(SIGSEGV);
    const QDir reportFolder(QDir(stateHome.path()).filePath(QStringLiteral("Zelq")));
    // The folder lies inside the fresh temporary one, so any report found there comes from this
    // child.
    const QString reportPattern = QStringLiteral("crash-*.log");
#endif
    QVERIFY2(standardError.contains(cause), qPrintable(standardError));

    const QStringList reports = reportFolder.entryList({reportPattern}, QDir::Files);
    QCOMPARE(reports.size(), 1);
    QFile report(reportFolder.filePath(reports.constFirst()));
    QVERIFY(report.open(QIODevice::ReadOnly));
    // Blank lines are dropped, so the positions checked below count only lines with text.
    const QStringList lines = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
#ifdef Q_OS_WIN
    // The temporary folder does not cover this file, so it is removed here, before the checks
    // below can end the test early.
    report.remove();
#endif
    // Guards the two lookups by index and asks for at least one line of backtrace after the two
    // headings.
    QVERIFY(lines.size() > 2);
    QCOMPARE(lines.at(0), QStringLiteral("Velmora crashed: ") + cause);
    QCOMPARE(lines.at(1), QStringLiteral("Backtrace:"));
    QVERIFY2(lines.filter(QStringLiteral("system_test_application")).size() > 0, qPrintable(lines.join('\n')));
}

void TestApplication::messagePumpRunsPendingEvents()
{
    bool ran = false;
    // A queued call does not run at once, so ran can turn true only when processPendingMessages()
    // delivers the event.
    QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
    processPendingMessages();
    QVERIFY(ran);
}

void TestApplication::windowsPluginsLoad_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<QString>("key");
    QTest::newRow("platform") << "platforms/qwindows" << "windows";
    QTest::newRow("native style") << "styles/qwindowsvistastyle" << "windowsvista";
}

// The plugins the program needs on Windows, which no import table names, are in Qt's plugin
// folder (under wine the package's set of plugins) and load with the DLLs beside them.
void TestApplication::windowsPluginsLoad()
{
#ifdef Q_OS_WIN
    QFETCH(QString, plugin);
    QFETCH(QString, key);
    QPluginLoader loader(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u'/' + plugin);
    QVERIFY2(loader.load(), qPrintable(loader.errorString()));
    // The keys come from the metadata built into the plugin. They are the names under which Qt
    // finds it, so a file that loads but lacks the key would not do.
    const QJsonArray keys = loader.metaData().value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
    QVERIFY2(keys.contains(key), qPrintable(QJsonDocument(loader.metaData()).toJson()));
#else
    QSKIP("Windows' plugins");
#endif
}

int main(int argc, char** argv)
{
    // The child modes are handled first, because QTest::qExec() would take the mode for an
    // argument of its own. The crash mode runs without an application object.
    if (argc > 1 && std::strcmp(argv[1], kCrashMode) == 0)
        return crashOnPurpose();
    if (argc > 1 && std::strcmp(argv[1], kErrorMode) == 0)
        return throwInHandler(argc, argv);
    VelmoraApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
