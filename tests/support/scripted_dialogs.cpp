/*
 * Answers dialog requests without opening a window. A method that returns an answer takes the next
 * one from its own queue, notes whether that queue was empty and hands the finished entry to
 * record(), which stores it and runs the hook before the answer goes back. Messages and errors
 * have no answer and are just recorded. Tests fill the queues before the code under test runs and
 * afterwards read the stored calls, directly or filtered by kind.
 */
#include "scripted_dialogs.h"

#include <algorithm>

namespace {

ScriptedDialogs::Call callOf(ScriptedDialogs::Kind kind, QWidget* owner, const QString& text = {},
                             const QString& caption = {}, Dialogs::Icon icon = Dialogs::Icon::None)
{
    ScriptedDialogs::Call call;
    call.kind = kind;
    call.owner = owner;
    call.text = text;
    call.caption = caption;
    call.icon = icon;
    return call;
}

} // namespace

void ScriptedDialogs::message(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    record(callOf(Kind::Message, owner, text, caption, icon));
}

bool ScriptedDialogs::question(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    Call call = callOf(Kind::Question, owner, text, caption, icon);
    // This has to be read before dequeue(), which shortens the queue: with one answer left,
    // reading it afterwards would mark a scripted call as unscripted.
    call.unscripted = questionAnswers.isEmpty();
    // The && keeps dequeue() away from an empty queue, where it may not be called; the answer is
    // then false.
    call.questionAnswer = !call.unscripted && questionAnswers.dequeue();
    return record(std::move(call)).questionAnswer;
}

std::optional<QString> ScriptedDialogs::pickFolder(QWidget* owner, const QString& caption,
                                                   const QString& initialFolder)
{
    Call call = callOf(Kind::PickFolder, owner, {}, caption);
    call.initialFolder = initialFolder;
    call.unscripted = folderPicks.isEmpty();
    // Without a pick folderAnswer stays nullopt, the same result as a scripted cancel. The
    // unscripted flag tells the two apart.
    if (!call.unscripted)
        call.folderAnswer = folderPicks.dequeue();
    return record(std::move(call)).folderAnswer;
}

std::optional<QColor> ScriptedDialogs::pickColour(QWidget* owner, const QColor& initial)
{
    Call call = callOf(Kind::PickColour, owner);
    call.initialColour = initial;
    call.unscripted = colourPicks.isEmpty();
    if (!call.unscripted)
        call.colourAnswer = colourPicks.dequeue();
    return record(std::move(call)).colourAnswer;
}

void ScriptedDialogs::error(QWidget* owner, const QString& text)
{
    record(callOf(Kind::Error, owner, text, {}, Icon::Error));
}

std::optional<QString> ScriptedDialogs::askText(QWidget* owner, const QString& caption, const QString& label,
                                                const QString& initial)
{
    Call call = callOf(Kind::AskText, owner, {}, caption);
    call.label = label;
    call.initialText = initial;
    call.unscripted = textAnswers.isEmpty();
    if (!call.unscripted)
        call.textAnswer = textAnswers.dequeue();
    return record(std::move(call)).textAnswer;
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
    // Resets the record and the four answer queues. The onCall hook stays installed.
    calls.clear();
    questionAnswers.clear();
    folderPicks.clear();
    colourPicks.clear();
    textAnswers.clear();
}

// A copy is returned: an onCall hook may open further dialogs, which grow the list.
ScriptedDialogs::Call ScriptedDialogs::record(Call call)
{
    // The entry goes in before the hook runs, so a hook that looks at calls finds the current one
    // there.
    calls.append(call);
    if (onCall)
        onCall(call);
    return call;
}
