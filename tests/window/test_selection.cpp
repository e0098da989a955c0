/*
 * Drives the main window's thumbnail list through keys, mouse and menu, and checks which entries
 * end up flagged, which one is current and which files leave the disk. Current entry and flags are
 * separate states, so the tests set them apart and compare both afterwards. A test gets a new
 * window, photo folder and data home from init(), and cleanup() takes them down. Photos are
 * written first and LoadImages() then fills the list. Answers to dialogs are queued before the
 * menu item is triggered, because the question is put during that call.
 */
#include "app/main_window.h"

#include "system/settings_store.h"
#include "thumbnails/thumbnail_list.h"
#include "jpeg_fixture.h"
#include "window_fixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <memory>

using IndexList = QList<int>;

namespace {

// No name starts with a letter typed in the key tests, so keyboard look-up never moves the
// selection there.
const QStringList kPhotoNames{"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"};

// Walks the list from 0 upwards, so the result is in ascending order and can be compared directly
// with a literal such as {0, 1, 2}, whatever order the flags were set in.
IndexList flagsOf(const ThumbnailList& list)
{
    IndexList flagged;
    for (int i = 0; i < list.count(); ++i) {
        if (list.isSelected(i))
            flagged << i;
    }
    return flagged;
}

QStringList captionsOf(const ThumbnailList& list)
{
    QStringList captions;
    for (int i = 0; i < list.count(); ++i)
        captions << list.caption(i);
    return captions;
}

// The flags are written after the current index, and for every entry, set or cleared, so nothing
// that setCurrentIndex() does to them is left over. With current 3 and flagged {1}, entry 1 alone
// is flagged while entry 3 is current. A current of -1 stands for no entry.
void setSelectionState(ThumbnailList& list, int current, const IndexList& flagged)
{
    list.setCurrentIndex(current);
    for (int i = 0; i < list.count(); ++i)
        list.setSelected(i, flagged.contains(i));
}

// Replaces the whole permission set, so each write permission goes. A failed QVERIFY here is
// recorded against the running test but returns from this helper alone.
void makeReadOnly(const QString& path)
{
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

// Under wine nothing reaches the Recycle Bin (its IFileOperation::DeleteItem is a stub), so every
// deletion there asks the second question; Windows itself and Linux take the file.
bool trashTakesFiles()
{
#ifdef Q_OS_WIN
    // The answer is found by trying: a throwaway file is offered to the trash, and the result of
    // that call decides whether the tests that need a working trash run or are skipped.
    QTemporaryDir folder;
    QFile probe(folder.filePath("probe.txt"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    // Windows does not normally move a file that is still held open, so the probe is closed first.
    probe.close();
    return QFile::moveToTrash(probe.fileName());
#else
    return true;
#endif
}

} // namespace

// Qt Test runs the private slots as tests, apart from init() and cleanup(), which it calls around
// each test and around each row of a table. A slot named with _data fills the table for the test
// of the same name.
class TestSelection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlASelectsAll_data();
    void ctrlASelectsAll();
    void selectAllFromTheMenu();
    void selectAllOnAnEmptyList();
    void popupMenuItems();
    void deletion_data();
    void deletion();
    void deletionOnAnEmptyList();
    void deletionOfANameThatIsNotUtf8();
    void rightClickThenDeleteActsOnTheEarlierSelection();
    void deletedFilesGoToTheTrash();
    void fileThatCannotGoToTheTrashIsAskedAboutAgain_data();
    void fileThatCannotGoToTheTrashIsAskedAboutAgain();

private:
    TForm_DoreRod& shownWindowWithPhotos();
    void loadPhotos(const QStringList& names);

    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> photos_;
    // The desktop's trash of this test: the files deleted land here, never in the user's own.
    std::unique_ptr<QTemporaryDir> dataHome_;
    // Null when the variable was not set at all, which differs from set but empty; cleanup()
    // relies on the difference.
    QByteArray dataHomeBefore_;
    std::unique_ptr<TForm_DoreRod> window_;
    // Filled in by makeScriptedWindow() in init(). This class never deletes it.
    ScriptedDialogs* dialogs_ = nullptr;
};

// The window is built last, so that its settings folder and the redirected trash are in place
// before any of its code runs.
void TestSelection::init()
{
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    QVERIFY(settingsFolder_->isValid());
    photos_ = std::make_unique<QTemporaryDir>();
    QVERIFY(photos_->isValid());
    dataHome_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dataHome_->isValid());
    // Read before the next line overwrites it, or the value to go back to would be lost.
    dataHomeBefore_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_->path()));
    window_ = makeScriptedWindow(dialogs_);
}

// The window goes first, while the folders it works in still exist. The environment is put back
// before the folder it pointed to is removed.
void TestSelection::cleanup()
{
    window_.reset();
    // qgetenv() gives a null array for an unset variable. Writing that back with qputenv() would
    // leave the variable set but empty, so it is unset instead.
    if (dataHomeBefore_.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", dataHomeBefore_);
    dataHome_.reset();
    settingsFolder_.reset();
    photos_.reset();
}

// Writes one small JPEG per name and has the window read the folder. An empty name list is valid
// and leaves the list empty, which the tests of the empty list use.
void TestSelection::loadPhotos(const QStringList& names)
{
    for (const QString& name : names)
        fixture::writeJpeg(photos_->filePath(name).toStdString(), fixture::solid(8, 8, 30, 60, 90));
    // The folder is handed over with a separator at its end, because file names are to follow it
    // directly.
    window_->folderIn = QDir::toNativeSeparators(photos_->path()) + QDir::separator();
    window_->LoadImages();
    QCOMPARE(window_->simg_Jpg->count(), names.size());
}

// Shown, with the first-start restore behind it, the list focused and holding the photos.
TForm_DoreRod& TestSelection::shownWindowWithPhotos()
{
    // The function returns a reference, so the QVERIFY family, which leaves with a plain return,
    // cannot be used here. qFatal() ends the run instead.
    if (!showAndRestore(*window_))
        qFatal("the main window was never shown and restored");
    // Loaded after the restore, so that the folder set here is the one the list ends up showing.
    loadPhotos(kPhotoNames);
    window_->activateWindow();
    window_->simg_Jpg->setFocus();
    // Focus arrives through the event loop once the window is active, so it has to be waited for.
    // The key tests depend on the list having it.
    if (!QTest::qWaitFor([this] { return window_->simg_Jpg->hasFocus(); }))
        qFatal("the list never took the focus");
    return *window_;
}

void TestSelection::ctrlASelectsAll_data()
{
    // The text is parsed as a key sequence, except for "ctrl-up-first" and "ctrl+keypad1", which
    // the test plays by hand.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("selectsAll");

    QTest::newRow("Ctrl+A") << "ctrl+a" << true;
    QTest::newRow("Ctrl+Shift+A") << "ctrl+shift+a" << true;
    QTest::newRow("Ctrl+Alt+A") << "ctrl+alt+a" << true;
    QTest::newRow("A alone") << "a" << false;
    // The release of A then carries no Ctrl. The row expects no selection, which ties the shortcut
    // to the modifiers held when A comes up, not when it goes down.
    QTest::newRow("Ctrl released before A") << "ctrl-up-first" << false;
    QTest::newRow("Shift+A") << "shift+a" << false;
    QTest::newRow("Ctrl with keypad 1") << "ctrl+keypad1" << false;
    QTest::newRow("Ctrl+B") << "ctrl+b" << false;
}

void TestSelection::ctrlASelectsAll()
{
    QFETCH(QString, keys);
    QFETCH(bool, selectsAll);

    TForm_DoreRod& window = shownWindowWithPhotos();
    ThumbnailList& list = *window.simg_Jpg;
    // Flag and current entry are placed apart, so that a change to either shows: selecting all
    // must give {0, 1, 2, 3, 4} with 3 still current, any other key must leave {1}.
    setSelectionState(list, 3, {1});
    window.idx = 3;
    const QString detailsBefore = window.lbl_Filename->text();
    // Created after the starting state is set, so only signals caused by the keys are counted.
    QSignalSpy itemSelect(&list, &ThumbnailList::itemSelect);
    // Connected after the window's handler, so it sees the key code that handler leaves.
    QObject watcher;
    // The signal passes the key code by reference, so a handler may change it for those connected
    // later. The lambda copies the value it finds at that moment.
    QList<int> keysReleased;
    connect(&list, &ThumbnailList::keyUp, &watcher,
            [&keysReleased](int& key, Qt::KeyboardModifiers) { keysReleased << key; });

    if (keys == "ctrl-up-first") {
        QTest::keyPress(&list, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyPress(&list, Qt::Key_A, Qt::ControlModifier);
        // From here on Ctrl counts as up, although A is still down, so the release of A below is
        // sent without a modifier.
        QTest::keyRelease(&list, Qt::Key_Control, Qt::NoModifier);
        QTest::keyRelease(&list, Qt::Key_A, Qt::NoModifier);
    } else if (keys == "ctrl+keypad1") {
        QTest::keyClick(&list, Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier);
    } else {
        // A parsed sequence holds key combinations; "ctrl+shift+a" yields Key_A with Control and
        // Shift. keyClick() then sends both the press and the release.
        const QKeyCombination combination = QKeySequence::fromString(keys)[0];
        QTest::keyClick(&list, combination.key(), combination.keyboardModifiers());
    }

    // Without this check the rows that expect no change would also pass if no key had reached the
    // list.
    QVERIFY(!keysReleased.isEmpty());
    if (selectsAll)
        QVERIFY(keysReleased.contains(int(Qt::Key_A)));
    const IndexList expectedFlags = selectsAll ? IndexList{0, 1, 2, 3, 4} : IndexList{1};
    QCOMPARE(flagsOf(list), expectedFlags);
    QCOMPARE(list.currentIndex(), 3);
    QCOMPARE(window.idx, 3);
    // Selecting all is not a choice of one entry: no itemSelect is sent and the file details stay
    // as they were.
    QCOMPARE(itemSelect.count(), 0);
    QCOMPARE(window.lbl_Filename->text(), detailsBefore);
}

void TestSelection::selectAllFromTheMenu()
{
    TForm_DoreRod& window = shownWindowWithPhotos();
    // Nothing is flagged at the start, so all five flags seen afterwards come from the menu item.
    setSelectionState(*window.simg_Jpg, 2, {});
    QSignalSpy itemSelect(window.simg_Jpg, &ThumbnailList::itemSelect);
    window.N2->trigger();
    QCOMPARE(flagsOf(*window.simg_Jpg), (IndexList{0, 1, 2, 3, 4}));
    QCOMPARE(window.simg_Jpg->currentIndex(), 2);
    QCOMPARE(itemSelect.count(), 0);
    QVERIFY(dialogs_->calls.isEmpty());
}

// Both ways in are tried, the menu item and the key handler called directly. The key is a variable
// because the handler takes it by reference, and it must still be Key_A afterwards.
void TestSelection::selectAllOnAnEmptyList()
{
    TForm_DoreRod& window = *window_;
    loadPhotos({});
    window.N2->trigger();
    int key = Qt::Key_A;
    window.simg_JpgKeyUp(window.simg_Jpg, key, Qt::ControlModifier);
    QCOMPARE(key, int(Qt::Key_A));
    QCOMPARE(window.simg_Jpg->count(), 0);
    QCOMPARE(window.simg_Jpg->selectedCount(), 0);
}

void TestSelection::popupMenuItems()
{
    TForm_DoreRod& window = *window_;
    QCOMPARE(window.simg_Jpg->popupMenu(), window.PopupMenu1);
    // The three checks by index fix the order too: deletion first, then the separator, then select
    // all.
    const QList<QAction*> items = window.PopupMenu1->actions();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items[0], window.nDelete);
    QCOMPARE(items[1], window.N1);
    QCOMPARE(items[2], window.N2);
    QCOMPARE(window.nDelete->text(), QStringLiteral("刪除"));
    QVERIFY(window.N1->isSeparator());
    QCOMPARE(window.N2->text(), QStringLiteral("全選"));
}

void TestSelection::deletion_data()
{
    // "asked" is the number named in the question, counted before anything is removed, so it can
    // be larger than the number of files that go. "remaining" is what the folder holds afterwards.
    QTest::addColumn<int>("current");
    QTest::addColumn<IndexList>("flagged");
    QTest::addColumn<IndexList>("readOnly");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QStringList>("remaining");

    // The rule of files to act on is tested with the selection model; one case of it here.
    QTest::newRow("three flagged, the current one elsewhere")
        << 4 << IndexList{0, 1, 2} << IndexList{} << true << 3 << QStringList{"p4.jpg", "p5.jpg"};
    // All three flagged files are counted in the question, but p2.jpg is read-only and stays, so
    // two of the three go.
    QTest::newRow("a read-only file among three")
        << 4 << IndexList{0, 1, 2} << IndexList{1} << true << 3 << QStringList{"p2.jpg", "p4.jpg", "p5.jpg"};
    QTest::newRow("the current read-only file")
        << 2 << IndexList{2} << IndexList{2} << true << 1 << kPhotoNames;
    // The question is put even with nothing to act on, naming 0 files, and a Yes then changes
    // nothing on disk.
    QTest::newRow("no current entry, none flagged")
        << -1 << IndexList{} << IndexList{} << true << 0 << kPhotoNames;
    QTest::newRow("answered No")
        << 3 << IndexList{0, 2} << IndexList{} << false << 2 << kPhotoNames;
}

void TestSelection::deletion()
{
    QFETCH(int, current);
    QFETCH(IndexList, flagged);
    QFETCH(IndexList, readOnly);
    QFETCH(bool, yes);
    QFETCH(int, asked);
    QFETCH(QStringList, remaining);
    // Only rows that lose files need a working trash. Those that keep all five names run
    // everywhere.
    if (remaining.size() < kPhotoNames.size() && !trashTakesFiles())
        QSKIP("this system's Recycle Bin takes no file (wine's file operations are stubs)");

    TForm_DoreRod& window = *window_;
    loadPhotos(kPhotoNames);
    // Done after loading, because the list supplies the path that belongs to each index.
    for (int index : readOnly)
        makeReadOnly(window.simg_Jpg->path(index));
    setSelectionState(*window.simg_Jpg, current, flagged);
    dialogs_->questionAnswers.enqueue(yes);

    window.nDelete->trigger();

    // Exactly one dialog, also for the read-only rows: a file kept for that reason brings up no
    // further question.
    QCOMPARE(dialogs_->calls.size(), 1);
    const ScriptedDialogs::Call& question = dialogs_->calls.first();
    QCOMPARE(question.kind, ScriptedDialogs::Kind::Question);
    QCOMPARE(question.owner, &window);
    QCOMPARE(question.text, QStringLiteral("是否刪除? 共%1 張圖片").arg(asked));
    QCOMPARE(question.caption, QStringLiteral("警告"));
    QCOMPARE(question.icon, Dialogs::Icon::Warning);

    // Read from the folder itself, independently of the list, and sorted by name so that it lines
    // up with the expected names.
    QStringList onDisk = QDir(photos_->path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(onDisk, remaining);
    if (yes) {
        // Refilled from the folder: the list shows what is left, entry 0 current.
        QCOMPARE(captionsOf(*window.simg_Jpg), remaining);
        QCOMPARE(window.simg_Jpg->currentIndex(), 0);
    } else {
        // After a No the list is not refilled, so flags and current entry are still those set
        // before the question.
        QCOMPARE(window.simg_Jpg->count(), kPhotoNames.size());
        QCOMPARE(flagsOf(*window.simg_Jpg), flagged);
        QCOMPARE(window.simg_Jpg->currentIndex(), current);
    }
}

void TestSelection::deletionOnAnEmptyList()
{
    TForm_DoreRod& window = *window_;
    loadPhotos({});
    // Written after the load, so the refill that follows the deletion meets a file that is not a
    // photo; the file must stay on disk and out of the list.
    const QString ignoredFile = photos_->filePath("notes.txt");
    QFile note(ignoredFile);
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();
    dialogs_->questionAnswers.enqueue(true);

    window.nDelete->trigger();

    QCOMPARE(dialogs_->calls.size(), 1);
    QCOMPARE(dialogs_->calls.first().text, QStringLiteral("是否刪除? 共0 張圖片"));
    QVERIFY(QFile::exists(ignoredFile));
    QCOMPARE(window.simg_Jpg->count(), 0);
}

// A Latin-1 name from an unzipped archive goes, and only it: its neighbour differs in one byte.
void TestSelection::deletionOfANameThatIsNotUtf8()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text");
#else
    TForm_DoreRod& window = *window_;
    // Kept as the bytes the file system uses, since the names appended to it below are not valid
    // UTF-8.
    const std::string folder = QFile::encodeName(photos_->path()).toStdString();
    // QTemporaryDir removes files through their names as text, which cannot name these.
    const auto removeOddNames = qScopeGuard([&] {
        // Removing a name that is already gone just returns false, so the guard works whether or
        // not the deletion succeeded.
        std::filesystem::remove(folder + "/caf\xE9.jpg");
        std::filesystem::remove(folder + "/caf\xE8.jpg");
    });
    for (const char* name : {"/caf\xE9.jpg", "/caf\xE8.jpg"})
        fixture::writeJpeg(folder + name, fixture::solid(8, 8, 30, 60, 90));
    window.folderIn = QDir::toNativeSeparators(photos_->path()) + QDir::separator();
    window.LoadImages();
    QCOMPARE(window.simg_Jpg->count(), 2);
    // The order in which the list shows two such names is not assumed. The index is found through
    // the native name, which keeps the differing byte.
    const int doomed = window.simg_Jpg->nativePath(0).filename() == "caf\xE9.jpg" ? 0 : 1;
    setSelectionState(*window.simg_Jpg, doomed, {doomed});
    dialogs_->questionAnswers.enqueue(true);
    // The trash takes names as text, which cannot name it: it goes for good once confirmed.
    dialogs_->questionAnswers.enqueue(true);

    window.nDelete->trigger();

    QCOMPARE(dialogs_->calls.first().text, QStringLiteral("是否刪除? 共1 張圖片"));
    QVERIFY(!std::filesystem::exists(folder + "/caf\xE9.jpg"));
    QVERIFY(std::filesystem::exists(folder + "/caf\xE8.jpg"));
    QCOMPARE(window.simg_Jpg->count(), 1);
#endif
}

// The entry under the pointer plays no part: the files to act on are the selection's.
void TestSelection::rightClickThenDeleteActsOnTheEarlierSelection()
{
    if (!trashTakesFiles())
        QSKIP("this system's Recycle Bin takes no file (wine's file operations are stubs)");
    TForm_DoreRod& window = shownWindowWithPhotos();
    ThumbnailList& list = *window.simg_Jpg;
    // With nothing flagged the current entry alone is acted on, so p2.jpg is the file that must
    // go, not p4.jpg under the pointer.
    setSelectionState(list, 1, {});
    // The entry's rectangle is in viewport coordinates. It is mapped to the list to find the child
    // widget at that point, and mapped again for the events, which need the target's own
    // coordinates.
    const QPoint onEntry = list.viewport()->mapTo(&list, list.entryRect(3).center());
    QWidget* target = list.childAt(onEntry);
    QVERIFY(target);
    QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(&list, onEntry));
    // Sent separately, so the test does not depend on a simulated click producing a context menu
    // event.
    QContextMenuEvent event(QContextMenuEvent::Mouse, target->mapFrom(&list, onEntry), list.mapToGlobal(onEntry));
    QCoreApplication::sendEvent(target, &event);
    QTRY_VERIFY(window.PopupMenu1->isVisible());
    QCOMPARE(list.currentIndex(), 1);
    QCOMPARE(flagsOf(list), IndexList{});

    dialogs_->questionAnswers.enqueue(true);
    // Clicks the item inside the open menu, at the place the menu gives it, so the whole path a
    // user takes is covered.
    QTest::mouseClick(window.PopupMenu1, Qt::LeftButton, {},
                      window.PopupMenu1->actionGeometry(window.nDelete).center());
    QTRY_COMPARE(dialogs_->calls.size(), 1);
    QCOMPARE(dialogs_->calls.first().text, QStringLiteral("是否刪除? 共1 張圖片"));
    QCOMPARE(QDir(photos_->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"p1.jpg", "p3.jpg", "p4.jpg", "p5.jpg"}));
}

// "刪除" after its question moves the files into the desktop's trash, whence they can be restored.
void TestSelection::deletedFilesGoToTheTrash()
{
    if (!trashTakesFiles())
        QSKIP("this system's Recycle Bin takes no file (wine's file operations are stubs)");
    TForm_DoreRod& window = *window_;
    loadPhotos(kPhotoNames);
    // p1.jpg and p3.jpg are flagged and must go. p5.jpg is current but not flagged, so it must
    // stay.
    setSelectionState(*window.simg_Jpg, 4, {0, 2});
    dialogs_->questionAnswers.enqueue(true);

    window.nDelete->trigger();

    QCOMPARE(dialogs_->calls.size(), 1);
    QCOMPARE(QDir(photos_->path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"p2.jpg", "p4.jpg", "p5.jpg"}));
#ifdef Q_OS_WIN
    QSKIP("the Recycle Bin is not a folder to look into");
#else
    // The freedesktop.org trash lies below XDG_DATA_HOME, which init() redirected, with the files
    // in "files" and one record for each in "info".
    const QDir trash(dataHome_->filePath("Trash"));
    QCOMPARE(QDir(trash.filePath("files")).entryList(QDir::Files, QDir::Name), (QStringList{"p1.jpg", "p3.jpg"}));
    // The record holds the path the file came from, which a restore needs.
    QFile info(trash.filePath("info/p1.jpg.trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    QVERIFY(info.readAll().contains(QFile::encodeName(photos_->filePath("p1.jpg"))));
    // What is in the trash is the file as it was.
    QCOMPARE(fixture::readFile(trash.filePath("files/p3.jpg").toStdString()).size(),
             std::size_t(QFileInfo(photos_->filePath("p2.jpg")).size()));
#endif
}

void TestSelection::fileThatCannotGoToTheTrashIsAskedAboutAgain_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("deleted for good when confirmed") << true;
    QTest::newRow("kept when not") << false;
}

// A Latin-1 name cannot go to the trash, which takes names as text, as a file on a volume
// without a trash cannot: only after a second question, which says so, is it deleted for good.
// The other file still goes to the trash.
void TestSelection::fileThatCannotGoToTheTrashIsAskedAboutAgain()
{
#ifdef Q_OS_WIN
    QSKIP("Windows names are UTF-16 text");
#else
    QFETCH(bool, yes);
    TForm_DoreRod& window = *window_;
    const std::string folder = QFile::encodeName(photos_->path()).toStdString();
    const std::string oddName = folder + "/caf\xE9.jpg";
    // Needed for the row that keeps the file; after a confirmed deletion it has nothing left to
    // do.
    const auto removeOddName = qScopeGuard([&] { std::filesystem::remove(oddName); });
    fixture::writeJpeg(oddName, fixture::solid(8, 8, 30, 60, 90));
    fixture::writeJpeg(folder + "/a.jpg", fixture::solid(8, 8, 30, 60, 90));
    window.folderIn = QDir::toNativeSeparators(photos_->path()) + QDir::separator();
    window.LoadImages();
    window.simg_Jpg->selectAll();
    // Answers are used in the order queued: the first is for both files together, the second for
    // the one the trash refused.
    dialogs_->questionAnswers.enqueue(true);
    dialogs_->questionAnswers.enqueue(yes);

    window.nDelete->trigger();

    QCOMPARE(dialogs_->count(ScriptedDialogs::Kind::Question), 2);
    const ScriptedDialogs::Call second = dialogs_->callsOf(ScriptedDialogs::Kind::Question).at(1);
    QCOMPARE(second.text, QStringLiteral("1 張圖片無法移到回收筒，是否永久刪除?\n永久刪除後無法復原。"));
    QCOMPARE(second.caption, QStringLiteral("警告"));
    QCOMPARE(second.icon, Dialogs::Icon::Warning);
    // The same for both rows: a.jpg is in the trash whether or not the other file is then deleted
    // for good.
    QCOMPARE(QDir(dataHome_->filePath("Trash/files")).entryList(QDir::Files), QStringList{"a.jpg"});
    QCOMPARE(std::filesystem::exists(oddName), !yes);
    QCOMPARE(window.simg_Jpg->count(), yes ? 0 : 1);
#endif
}

// Supplies main() with the application object that widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestSelection)
#include "test_selection.moc"
