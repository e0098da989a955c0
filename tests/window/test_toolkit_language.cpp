// The toolkit's own texts in the window's dialogs: Traditional Chinese when Qt's zh_TW
// translation is there, whatever the session's locale, and English when it is missing.

#include "app/main_window.h"
#include "thumbnails/thumbnail_list.h"
#include "system/toolkit_translations.h"
#include "jpeg_fixture.h"
#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

struct SeenDialog {
    QString title;
    QStringList buttons;     // their texts, sorted
    QStringList labels;      // the texts of its labels
};

SeenDialog seen(QDialog& dialog)
{
    SeenDialog what{dialog.windowTitle(), {}, {}};
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (button->isVisible() && !button->text().isEmpty())
            what.buttons << button->text();
    }
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            what.labels << label->text();
    }
    what.buttons.sort();
    return what;
}

// Runs `open`, which shows a modal dialog; records the dialog as it stands and closes it with
// the button whose text is `closeWith`, or rejects it when there is none.
SeenDialog whileOpen(const std::function<void()>& open, const QString& closeWith = {})
{
    SeenDialog what;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        what = seen(*dialog);
        const QList<QAbstractButton*> buttons = dialog->findChildren<QAbstractButton*>();
        const auto button = std::find_if(buttons.cbegin(), buttons.cend(),
                                         [&](const QAbstractButton* b) { return b->text() == closeWith; });
        if (!closeWith.isEmpty() && button != buttons.cend())
            (*button)->click();
        else
            dialog->reject();
    });
    poll.start();
    open();
    return what;
}

} // namespace

class TestToolkitLanguage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void dialogsSpeakChineseInAnEnglishSession();
    void programStartsWithoutTheTranslation();

private:
    void openWindow();

    std::unique_ptr<TestSettingsFolder> settingsFolder_;
    std::unique_ptr<QTemporaryDir> photos_;
    std::unique_ptr<TForm_DoreRod> window_;
    QTranslator* translator_ = nullptr;
};

void TestToolkitLanguage::init()
{
    // The session speaks English; the window's language does not follow it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    settingsFolder_ = std::make_unique<TestSettingsFolder>();
    photos_ = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsFolder_->isValid() && photos_->isValid());
}

void TestToolkitLanguage::cleanup()
{
    window_.reset();
    if (translator_) {
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
        translator_ = nullptr;
    }
    photos_.reset();
    settingsFolder_.reset();
}

// The real dialogs, not scripted ones: they are what is being looked at.
void TestToolkitLanguage::openWindow()
{
    window_ = std::make_unique<TForm_DoreRod>();
    QVERIFY(showAndRestore(*window_));
    fixture::writeJpeg(QDir(photos_->path()).filePath("a.jpg").toStdString(), fixture::quadrants(16, 12));
    ThumbnailList& list = *window_->simg_Jpg;
    list.beginUpdate();
    list.clear();
    list.addMatchingFiles(QDir::toNativeSeparators(photos_->path()) + QDir::separator() + QStringLiteral("*.jpg"));
    list.endUpdate();
    list.setCurrentIndex(0);
    QCOMPARE(list.count(), 1);
}

void TestToolkitLanguage::dialogsSpeakChineseInAnEnglishSession()
{
    translator_ = installToolkitTranslations(*qApp);
    QVERIFY2(translator_, "qtbase_zh_TW.qm (Debian qt6-translations-l10n) is not installed");
    openWindow();
    TForm_DoreRod& window = *window_;
    window.lbl_NewPath->clear();

    // A refusal: its one button.
    const SeenDialog refusal = whileOpen([&] { window.btn_StartClick(&window); });
    QCOMPARE(refusal.title, QStringLiteral("錯誤"));
    QCOMPARE(refusal.buttons, QStringList{QStringLiteral("確定")});

    // The deletion question, answered No: nothing is deleted.
    const SeenDialog question = whileOpen([&] { window.nDeleteClick(&window); }, QStringLiteral("否(&N)"));
    QCOMPARE(question.title, QStringLiteral("警告"));
    QCOMPARE(question.buttons, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
    QVERIFY(QFile::exists(QDir(photos_->path()).filePath("a.jpg")));

    // The folder picker: the window's own title over the toolkit's buttons and labels.
    const SeenDialog picker = whileOpen([&] { window.btn_NewPathClick(&window); });
    QCOMPARE(picker.title, QStringLiteral("請選擇轉圖存入的路徑"));
    QVERIFY2(picker.buttons.contains(QStringLiteral("選擇(&C)")) && picker.buttons.contains(QStringLiteral("取消")),
             qPrintable(picker.buttons.join(u'|')));
    QVERIFY2(picker.labels.contains(QStringLiteral("目錄：")), qPrintable(picker.labels.join(u'|')));
    QVERIFY(window.lbl_NewPath->text().isEmpty());
}

void TestToolkitLanguage::programStartsWithoutTheTranslation()
{
    QTemporaryDir noTranslations;
    QVERIFY(noTranslations.isValid());
    QCOMPARE(installToolkitTranslations(*qApp, {noTranslations.path()}), nullptr);
    openWindow();
    TForm_DoreRod& window = *window_;
    window.lbl_NewPath->clear();

    const SeenDialog refusal = whileOpen([&] { window.btn_StartClick(&window); });
    QCOMPARE(refusal.title, QStringLiteral("錯誤"));
    QCOMPARE(refusal.buttons, QStringList{QStringLiteral("OK")});
}

QTEST_MAIN(TestToolkitLanguage)
#include "test_toolkit_language.moc"
