#pragma once
// The window's texts are Traditional Chinese in every locale, so the toolkit's own texts (message
// box buttons, the folder and colour pickers) are too: Qt's zh_TW translation is loaded whatever
// the session's language. Without the file the program starts all the same, its dialogs in English.

#include <QStringList>

class QCoreApplication;
class QTranslator;

// Where the translation is looked for, in this order: a translations/ folder beside the program
// (the Windows build carries it there), then Qt's own translations folder.
QStringList toolkitTranslationFolders();

// Installs qtbase_zh_TW.qm from the first of `folders` that has it, owned by `application`;
// nothing when none has it.
QTranslator* installToolkitTranslations(QCoreApplication& application,
                                        const QStringList& folders = toolkitTranslationFolders());
