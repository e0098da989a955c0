// Where the window starts when the program is opened on a folder or a file, and how it
// presents itself to the desktop.

#include "app/main_window.h"
#include "system/application.h"
#include "widgets/directory_tree.h"
#include "system/settings_store.h"
#include "thumbnails/thumbnail_list.h"
#include "jpeg_fixture.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Makes `folder` under `root` with one small JPEG per name; returns the folder's path.
QString makePhotoFolder(const QTemporaryDir& root, const QString& folder, const QStringList& names)
{
    const QString path = root.filePath(folder);
    // mkpath() also succeeds when the folder exists, so init() can call this before every test on
    // the same root; the pictures are simply written again.
    QDir().mkpath(path);
    // The pictures are 8 by 8 pixels, the size theFileItWasOpenedOnIsCurrent() expects in the
    // window's label.
    for (const QString& name : names)
        fixture::writeJpeg((path + "/" + name).toStdString(), fixture::solid(8, 8, 200, 100, 50));
    return path;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the content.
QStringList captions(const ThumbnailList& list)
{
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.caption(i);
    return names;
}

} // namespace

// Checks which folder and file the window shows at start, first for the functions that read the
// arguments and then for a whole window. The settings folder is new for each test, while the photo
// folders live as long as the test object and are only rewritten.
class TestStartFolder : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Must come before the SettingsStore below, so that the store writes to the temporary
        // folder.
        settingsFolder_ = std::make_unique<TestSettingsFolder>();
        QVERIFY(settingsFolder_->isValid());
        QVERIFY(photos_.isValid());
        stored_ = makePhotoFolder(photos_, "stored", {"s1.jpg", "s2.jpg"});
        opened_ = makePhotoFolder(photos_, "opened", {"o1.jpg", "o2.jpg", "o3.jpg"});
        // Beside them, a JPEG that "*.jpg" does not list and a file that is no picture.
        fixture::writeJpeg((opened_ + "/o4.jpeg").toStdString(), fixture::solid(8, 8, 20, 100, 50));
        QFile notes(opened_ + "/notes.txt");
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
        SettingsStore store;
        QVERIFY(store.openKey(QStringLiteral("Zelq\\Quenrik"), true));
        // The stored folder differs from the opened one, so a test can tell which of the two the
        // window chose.
        QVERIFY(store.writeString(QStringLiteral("DIR_SOURCE"), QDir::toNativeSeparators(stored_)));
    }

    void cleanup() { settingsFolder_.reset(); }

    // OPENED and STORED stand for the real paths, because Qt Test calls this function before
    // init() has set opened_ and stored_. The test function puts the paths in.
    void startFolderFromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing") << QStringList{} << QString();
        QTest::newRow("a folder") << QStringList{"OPENED"} << "OPENED";
        QTest::newRow("a file") << QStringList{"OPENED/o2.jpg"} << "OPENED";
        QTest::newRow("the first of several") << QStringList{"OPENED/o1.jpg", "STORED"} << "OPENED";
        QTest::newRow("a file that is gone") << QStringList{"OPENED/gone.jpg"} << QString();
        // The lower-case "opened" is left alone by the case-sensitive replacement, so it stays
        // relative and must be resolved against the current folder.
        QTest::newRow("a relative file") << QStringList{"opened/o3.jpg"} << "OPENED";
    }

    void startFolderFromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        arguments.replaceInStrings("OPENED", opened_).replaceInStrings("STORED", stored_);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(photos_.path());
        // The leading :: is needed, since the test slot of the same name hides the free function.
        const QString found = ::startFolderFromArguments(arguments);
        // The current folder is put back before the comparison, because a failing QCOMPARE returns
        // at once and would leave the later tests in the wrong folder.
        QDir::setCurrent(previous);
        QCOMPARE(found, folder.replace("OPENED", opened_));
    }

    void startsInTheFolderItWasOpenedOn()
    {
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        // Set before showAndRestore(), because restoring is when the window chooses between this
        // folder and the stored one.
        window->setStartFolder(::startFolderFromArguments({opened_ + "/o2.jpg"}));
        QVERIFY(showAndRestore(*window));
        QCOMPARE(window->dir_Source->folder(), QDir::toNativeSeparators(opened_));
        // o4.jpeg and notes.txt lie in the same folder but are missing here, as the list shows
        // only "*.jpg".
        QCOMPARE(captions(*window->simg_Jpg), (QStringList{"o1.jpg", "o2.jpg", "o3.jpg"}));
    }

    // Started from inside the folder it is opened on, the tree already stands there at creation.
    void fillsTheListWhenStartedInTheFolderItWasOpenedOn()
    {
        const QString previous = QDir::currentPath();
        // Only the creation of the window needs this current folder. Setting the start folder to
        // the same path afterwards brings no change of folder, yet the list must still be filled.
        QDir::setCurrent(opened_);
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        QDir::setCurrent(previous);
        window->setStartFolder(opened_);
        QVERIFY(showAndRestore(*window));
        QCOMPARE(window->dir_Source->folder(), QDir::toNativeSeparators(opened_));
        QCOMPARE(captions(*window->simg_Jpg), (QStringList{"o1.jpg", "o2.jpg", "o3.jpg"}));
    }

    // "Open with" on a file: that file is current, in view, and described; not the stored entry.
    void theFileItWasOpenedOnIsCurrent()
    {
        SettingsStore store;
        QVERIFY(store.openKey(QStringLiteral("Zelq\\Quenrik"), true));
        // Stores the first entry as the current one, so that index 2 below can come only from the
        // opened file. The store is saved before the window is made and reads it.
        QVERIFY(store.writeString(QStringLiteral("IDX"), QStringLiteral("0")));
        QVERIFY(store.save());
        const QStringList arguments{opened_ + "/o3.jpg"};
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        window->setStartFolder(::startFolderFromArguments(arguments));
        window->setStartFile(::startFileFromArguments(arguments));
        QVERIFY(showAndRestore(*window));
        const ThumbnailList& list = *window->simg_Jpg;
        QCOMPARE(list.currentIndex(), 2);
        QCOMPARE(window->idx, 2);
        QVERIFY(list.isSelected(2));
        // Being current is not enough: the entry must also lie at least partly within the visible
        // area.
        QVERIFY(list.viewport()->rect().intersects(list.entryRect(2)));
        QCOMPARE(window->lbl_Filename->text(), QStringLiteral("o3.jpg"));
        // Retried for a while, since the size may appear only after the window is shown; the file
        // name above must be there at once.
        QTRY_COMPARE(window->lbl_Pixel->text(), QStringLiteral("8 x 8"));
    }

    // A picture the chosen file type hides turns the list to 所有圖片 so that it can be current; a
    // file that is no picture leaves the chosen type and the stored entry.
    void theListTurnsToEveryPictureForAFileItsTypeHides_data()
    {
        // In the first row the wider type lists o1.jpg, o2.jpg, o3.jpg and o4.jpeg, so the opened
        // file has index 3. In the second, 0 is the entry stored under IDX.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("fileType");
        QTest::addColumn<int>("current");
        QTest::newRow("a .jpeg under *.jpg") << "o4.jpeg" << QStringLiteral("所有圖片") << 3;
        QTest::newRow("no picture") << "notes.txt" << QStringLiteral("*.jpg") << 0;
    }

    void theListTurnsToEveryPictureForAFileItsTypeHides()
    {
        QFETCH(QString, file);
        QFETCH(QString, fileType);
        QFETCH(int, current);
        SettingsStore store;
        QVERIFY(store.openKey(QStringLiteral("Zelq\\Quenrik"), true));
        QVERIFY(store.writeString(QStringLiteral("IDX"), QStringLiteral("0")));
        QVERIFY(store.save());
        const QStringList arguments{opened_ + "/" + file};
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        window->setStartFolder(::startFolderFromArguments(arguments));
        // The folder and the file are handed over separately, and both must be set before the
        // settings are restored.
        window->setStartFile(::startFileFromArguments(arguments));
        QVERIFY(showAndRestore(*window));
        QCOMPARE(window->cbx_Jpg->currentText(), fileType);
        QCOMPARE(window->simg_Jpg->currentIndex(), current);
        QCOMPARE(window->idx, current);
    }

    void startFileFromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::newRow("nothing") << QStringList{} << QString();
        // A folder names no file, so the result is empty here although startFolderFromArguments()
        // accepts the same argument.
        QTest::newRow("a folder") << QStringList{"OPENED"} << QString();
        QTest::newRow("a file") << QStringList{"OPENED/o2.jpg"} << "OPENED/o2.jpg";
        QTest::newRow("a relative file") << QStringList{"opened/o3.jpg"} << "OPENED/o3.jpg";
        QTest::newRow("a file that is gone") << QStringList{"OPENED/gone.jpg"} << QString();
    }

    void startFileFromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        arguments.replaceInStrings("OPENED", opened_);
        const QString previous = QDir::currentPath();
        QDir::setCurrent(photos_.path());
        const QString found = ::startFileFromArguments(arguments);
        QDir::setCurrent(previous);
        // The row's text is completed in place. An empty expectation stays empty, as there is
        // nothing in it to replace.
        QCOMPARE(found, file.replace("OPENED", opened_));
    }

    // A first start (nothing stored) in a folder of photographs: the folder the tree highlights
    // is shown at once.
    void firstStartShowsTheFolderItStartsIn()
    {
        // Drops the settings that init() stored. Assignment alone would build the new folder while
        // the old one still stood, so the old one is ended first.
        settingsFolder_.reset();
        settingsFolder_ = std::make_unique<TestSettingsFolder>();
        const QString previous = QDir::currentPath();
        QDir::setCurrent(opened_);
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        QDir::setCurrent(previous);
        QVERIFY(showAndRestore(*window));
        QCOMPARE(window->dir_Source->folder(), QDir::toNativeSeparators(opened_));
        // folderIn carries a closing separator, while the tree's folder() does not.
        QCOMPARE(window->folderIn, QDir::toNativeSeparators(opened_) + QDir::separator());
        QCOMPARE(captions(*window->simg_Jpg), (QStringList{"o1.jpg", "o2.jpg", "o3.jpg"}));
        // With no stored entry and no opened file, the first picture is the current one.
        QCOMPARE(window->lbl_Filename->text(), QStringLiteral("o1.jpg"));
    }

    // No start folder is set here, so the DIR_SOURCE value written by init() decides.
    void startsInTheStoredFolderOtherwise()
    {
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        QVERIFY(showAndRestore(*window));
        QCOMPARE(window->dir_Source->folder(), QDir::toNativeSeparators(stored_));
        QCOMPARE(captions(*window->simg_Jpg), (QStringList{"s1.jpg", "s2.jpg"}));
    }

    // The task bar groups the window under the installed desktop entry and shows its icon.
    void namesItsDesktopEntryAndShowsItsIcon()
    {
        // This test needs the program's own application object, which main() below creates.
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("io.github.velmora.Velmora"));
        ScriptedDialogs* dialogs = nullptr;
        const auto window = makeScriptedWindow(dialogs);
        const QIcon icon = window->windowIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{48, 48}, {128, 128}, {256, 256}}));
        QVERIFY(!icon.pixmap(48, 48).isNull());
    }

private:
    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    // Removes the folder and all pictures in it when the test object is destroyed.
    QTemporaryDir photos_;
    QString stored_;
    QString opened_;
};

int main(int argc, char** argv)
{
    // QTEST_MAIN would create a plain QApplication, so main() is written out. The application is
    // made before the test and outlives it, as widgets need one throughout.
    VelmoraApplication application(argc, argv);
    TestStartFolder test;
    // qExec() returns the number of failed tests, so the process ends with 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "test_start_folder.moc"
