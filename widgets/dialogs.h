#pragma once

#include <QColor>
#include <QString>
#include <optional>

class QWidget;

// What the colour picker remembers within a run: the colour it preselects next time.
struct ColorDialogState {
    QColor color{Qt::white};
};

// What the folder picker remembers within a run: its window caption and the folder it opens at.
struct FolderDialogState {
    QString caption;
    QString folder;
};

// Every modal dialog the window shows goes through this interface, so tests can answer them.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error };

    virtual ~Dialogs() = default;

    // A message box with a single OK button.
    virtual void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;
    // Yes/No question; Yes is the default button. True for Yes.
    virtual bool question(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;
    // Browse for a folder, starting at initialFolder. Nothing when cancelled.
    virtual std::optional<QString> pickFolder(QWidget* owner, const QString& caption, const QString& initialFolder) = 0;
    // The colour dialog, preselecting initial. Nothing when cancelled.
    virtual std::optional<QColor> pickColour(QWidget* owner, const QColor& initial) = 0;
    // An error that no handler caught; the program goes on afterwards.
    virtual void error(QWidget* owner, const QString& text) = 0;
    // One line of text asked for under `label`, starting as `initial`. Nothing when cancelled
    // (and from dialogs that ask nothing).
    virtual std::optional<QString> askText(QWidget*, const QString& /*caption*/, const QString& /*label*/,
                                           const QString& /*initial*/)
    {
        return std::nullopt;
    }
};

// The real dialogs, on QMessageBox, QFileDialog and QColorDialog.
class QtDialogs final : public Dialogs {
public:
    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    bool question(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> pickFolder(QWidget* owner, const QString& caption, const QString& initialFolder) override;
    std::optional<QColor> pickColour(QWidget* owner, const QColor& initial) override;
    void error(QWidget* owner, const QString& text) override;
    std::optional<QString> askText(QWidget* owner, const QString& caption, const QString& label,
                                   const QString& initial) override;
};
