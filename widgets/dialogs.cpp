#include "widgets/dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>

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

int showMessageBox(QWidget* owner, const QString& text, const QString& caption, QMessageBox::Icon icon,
                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setDefaultButton(defaultButton);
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
