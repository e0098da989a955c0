#include "widgets/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QGridLayout>
#include <QInputDialog>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace {

QMessageBox::Icon messageBoxIcon(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Warning: return QMessageBox::Warning;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
    case Dialogs::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

// A box whose text is longer than this many lines shows its first lines and the rest in a
// scrolling field under them, so that a list of hundreds of files still fits the screen.
constexpr qsizetype kMostLinesInBox = 12;
constexpr qsizetype kLinesAboveTheList = 2;
// What a window manager's title bar needs beside the caption: icon and buttons.
constexpr int kTitleBarButtonsWidth = 160;
constexpr int kLeastBoxWidth = 280;
// Wide enough for a file name and its reason on one line of the list.
constexpr int kLeastListBoxWidth = 520;

// A short text makes a narrow box, whose caption the window manager then cuts to "···".
void makeRoomForTheCaption(QMessageBox& box, const QString& caption, int leastWidth)
{
    const int width = std::max(leastWidth, box.fontMetrics().horizontalAdvance(caption) + kTitleBarButtonsWidth);
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// True when the text was long enough to go into the field.
bool moveLongTextIntoAScrollingField(QMessageBox& box, const QString& text)
{
    const QStringList lines = text.split(u'\n');
    if (lines.size() <= kMostLinesInBox)
        return false;
    box.setText(lines.mid(0, kLinesAboveTheList).join(u'\n'));
    box.setDetailedText(lines.mid(kLinesAboveTheList).join(u'\n'));
    // Opened at once: the list is what the box is about.
    for (QAbstractButton* button : box.buttons()) {
        if (box.buttonRole(button) == QMessageBox::ActionRole)
            button->click();
    }
    return true;
}

int showMessageBox(QWidget* owner, const QString& text, const QString& caption, QMessageBox::Icon icon,
                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setDefaultButton(defaultButton);
    const bool listed = moveLongTextIntoAScrollingField(box, text);
    makeRoomForTheCaption(box, caption, listed ? kLeastListBoxWidth : kLeastBoxWidth);
    return box.exec();
}

} // namespace

void QtDialogs::message(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    showMessageBox(owner, text, caption, messageBoxIcon(icon), QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::question(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    return showMessageBox(owner, text, caption, messageBoxIcon(icon), QMessageBox::Yes | QMessageBox::No,
                          QMessageBox::Yes)
           == QMessageBox::Yes;
}

// The folder comes back with native separators and without a trailing one, except that a
// root folder ("/", "C:\") keeps its own.
std::optional<QString> QtDialogs::pickFolder(QWidget* owner, const QString& caption, const QString& initialFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(owner, caption, initialFolder);
    if (folder.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QDir::cleanPath(folder));
}

std::optional<QColor> QtDialogs::pickColour(QWidget* owner, const QColor& initial)
{
    const QColor colour = QColorDialog::getColor(initial, owner);
    if (!colour.isValid())
        return std::nullopt;
    return colour;
}

void QtDialogs::error(QWidget* owner, const QString& text)
{
    showMessageBox(owner, text, QGuiApplication::applicationDisplayName(), QMessageBox::Critical, QMessageBox::Ok,
                   QMessageBox::Ok);
}

std::optional<QString> QtDialogs::askText(QWidget* owner, const QString& caption, const QString& label,
                                          const QString& initial)
{
    bool confirmed = false;
    const QString text = QInputDialog::getText(owner, caption, label, QLineEdit::Normal, initial, &confirmed);
    if (!confirmed)
        return std::nullopt;
    return text;
}
