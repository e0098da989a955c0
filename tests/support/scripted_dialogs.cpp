#include "scripted_dialogs.h"

#include <algorithm>

void ScriptedDialogs::message(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    record({.kind = Kind::Message, .owner = owner, .text = text, .caption = caption, .icon = icon});
}

bool ScriptedDialogs::question(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    Call call{.kind = Kind::Question, .owner = owner, .text = text, .caption = caption, .icon = icon};
    call.unscripted = questionAnswers.isEmpty();
    call.questionAnswer = !call.unscripted && questionAnswers.dequeue();
    return record(std::move(call)).questionAnswer;
}

std::optional<QString> ScriptedDialogs::pickFolder(QWidget* owner, const QString& caption,
                                                   const QString& initialFolder)
{
    Call call{.kind = Kind::PickFolder, .owner = owner, .caption = caption, .initialFolder = initialFolder};
    call.unscripted = folderPicks.isEmpty();
    if (!call.unscripted)
        call.folderAnswer = folderPicks.dequeue();
    return record(std::move(call)).folderAnswer;
}

std::optional<QColor> ScriptedDialogs::pickColour(QWidget* owner, const QColor& initial)
{
    Call call{.kind = Kind::PickColour, .owner = owner, .initialColour = initial};
    call.unscripted = colourPicks.isEmpty();
    if (!call.unscripted)
        call.colourAnswer = colourPicks.dequeue();
    return record(std::move(call)).colourAnswer;
}

void ScriptedDialogs::error(QWidget* owner, const QString& text)
{
    record({.kind = Kind::Error, .owner = owner, .text = text, .icon = Icon::Error});
}

qsizetype ScriptedDialogs::count(Kind kind) const
{
    return std::count_if(calls.cbegin(), calls.cend(), [kind](const Call& call) { return call.kind == kind; });
}

QList<ScriptedDialogs::Call> ScriptedDialogs::callsOf(Kind kind) const
{
    QList<Call> matching;
    std::copy_if(calls.cbegin(), calls.cend(), std::back_inserter(matching),
                 [kind](const Call& call) { return call.kind == kind; });
    return matching;
}

void ScriptedDialogs::clear()
{
    calls.clear();
    questionAnswers.clear();
    folderPicks.clear();
    colourPicks.clear();
}

// A copy is returned: an onCall hook may open further dialogs, which grow the list.
ScriptedDialogs::Call ScriptedDialogs::record(Call call)
{
    calls.append(call);
    if (onCall)
        onCall(call);
    return call;
}
