#pragma once

#include "widgets/dialogs.h"

#include <QColor>
#include <QList>
#include <QQueue>
#include <QString>
#include <functional>
#include <optional>

// Dialogs for tests: every call is recorded and answered from the queues the test fills. With
// an empty queue the answer is No or Cancel, and the call is marked as unscripted. No window
// ever opens.
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Message, Question, PickFolder, PickColour, Error, AskText };

    struct Call {
        Kind kind = Kind::Message;
        QWidget* owner = nullptr;
        QString text;                // message, question or error text
        QString caption;             // message, question or folder picker caption
        Icon icon = Icon::None;
        QString initialFolder;       // folder picker
        QColor initialColour;        // colour picker
        bool unscripted = false;     // the queue was empty, so the default answer was given
        bool questionAnswer = false;
        std::optional<QString> folderAnswer;
        std::optional<QColor> colourAnswer;
        QString label;               // askText
        QString initialText;         // askText
        std::optional<QString> textAnswer;
    };

    QList<Call> calls;
    QQueue<bool> questionAnswers;
    QQueue<std::optional<QString>> folderPicks;    // nullopt: the user cancels
    QQueue<std::optional<QColor>> colourPicks;     // nullopt: the user cancels
    QQueue<std::optional<QString>> textAnswers;    // nullopt: the user cancels
    // Runs while the "dialog" is open, after the call has been recorded.
    std::function<void(const Call&)> onCall;

    void message(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    bool question(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> pickFolder(QWidget* owner, const QString& caption, const QString& initialFolder) override;
    std::optional<QColor> pickColour(QWidget* owner, const QColor& initial) override;
    void error(QWidget* owner, const QString& text) override;
    std::optional<QString> askText(QWidget* owner, const QString& caption, const QString& label,
                                   const QString& initial) override;

    qsizetype count(Kind kind) const;
    QList<Call> callsOf(Kind kind) const;
    void clear();

private:
    Call record(Call call);
};
