/*
 * Turns the state of the controls into a named option set and back again, and lets the user save,
 * choose and delete such sets. The combo box lists the sets in the order of optionSets_, so a
 * row's index is also the index of its set. Saving and deleting therefore edit a copy of the
 * vector and hand it to setOptionSets, which replaces both together. Choosing a row runs
 * applyOptionSet, which reuses the sizing handlers and ends by asking for a new preview.
 */
#include "convert/options_controller.h"
#include "system/application.h"

#include "convert/core/rotation.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

// The output names, what becomes of outputs already there, the square's outline, and the saved
// sets of options (設定組), all in dlg_Naming.

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string utf8Of(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Compares what each item's text parses to, not its position, so the list may be reordered freely.
// A rotation that no item stands for selects the first item.
int rotationItemOf(const QComboBox& list, int rotation)
{
    for (int item = 0; item < list.count(); ++item)
        if (velmora::parseRotation(list.itemText(item).toStdString()) == rotation)
            return item;
    return 0;
}

} // namespace

void OptionsController::bindNamingHandlers()
{
    connect(btn_Naming, &QPushButton::clicked, this, guardedHandler([this] { btn_NamingClick(btn_Naming); }));
    // `activated` is raised only by the user's choice, so the setCurrentIndex calls below select a
    // row without applying its set.
    connect(cbx_Preset, &QComboBox::activated, this, guardedHandler([this] { cbx_PresetChange(cbx_Preset); }));
    connect(btn_PresetSave, &QPushButton::clicked, this,
            guardedHandler([this] { btn_PresetSaveClick(btn_PresetSave); }));
    connect(btn_PresetDelete, &QPushButton::clicked, this,
            guardedHandler([this] { btn_PresetDeleteClick(btn_PresetDelete); }));
    connect(cbx_Outline, &QCheckBox::clicked, this, guardedHandler([this] { emit optionsChanged(); }));
}

void OptionsController::btn_NamingClick(QObject*)
{
    dlg_Naming->show();
    dlg_Naming->raise();
    dlg_Naming->activateWindow();
}

velmora::OutputNaming OptionsController::outputNaming() const
{
    // A number typed beyond the limits and not yet confirmed counts as brought into them.
    return {utf8Of(edt_Name->text()), velmora::kNameStartRange.clamp(sed_NameStart->value())};
}

velmora::OptionSet OptionsController::currentOptionSet(const QString& name) const
{
    velmora::OptionSet set;
    set.name = utf8Of(name);
    set.options = conversionOptions();
    set.naming = outputNaming();
    set.outputFolder = utf8Of(lbl_NewPath->text());
    return set;
}

// Through the handlers, as a user setting each control would: the values first, then the mode,
// so that the spin edits' handlers cannot leave another mode behind.
void OptionsController::applyOptionSet(const velmora::OptionSet& set)
{
    const velmora::ConversionOptions& options = set.options;
    cbx_Square->setChecked(options.square);
    // Reads the square box to show or hide the swatch, so the box is set first. It also checks
    // cbx_OrgW, which applySizingMode replaces below with the set's own mode.
    cbx_SquareClick(this);
    cbx_Center->setChecked(options.centre);
    sed_W->setValue(options.width);
    sed_H->setValue(options.height);
    sed_Ratio->setValue(options.percent);
    applySizingMode(options.mode);
    const QColor colour(options.background.r, options.background.g, options.background.b);
    pal_BGcolor->setColor(colour);
    pal_BGcolor->setFontColor(QColor(colour.red() ^ 0xFF, colour.green() ^ 0xFF, colour.blue() ^ 0xFF));
    cbx_Rotate->setCurrentIndex(rotationItemOf(*cbx_Rotate, options.rotation));
    sed_Q->setValue(options.quality);
    // The handler emits autoOrientChanged, so it runs only when the value differs; a set that
    // agrees with the box sends no such signal.
    if (cbx_AutoOrient->isChecked() != options.autoOrient) {
        cbx_AutoOrient->setChecked(options.autoOrient);
        cbx_AutoOrientClick(this);
    }
    cbx_Smooth->setChecked(options.smooth);
    sed_MaxKb->setValue(options.maxKb);
    cbx_Outline->setChecked(options.outline);
    // The items must stand in the order of the ExistingOutput values: conversionOptions casts the
    // index straight back.
    cbx_Existing->setCurrentIndex(int(options.existing));
    edt_Name->setText(fromUtf8(set.naming.pattern));
    sed_NameStart->setValue(set.naming.start);
    // A set without a folder leaves the one now shown in place.
    if (!set.outputFolder.empty())
        lbl_NewPath->setText(fromUtf8(set.outputFolder));
    // Setting cbx_Outline from code raises no `clicked`, so a changed outline reaches the preview
    // only through this signal.
    emit optionsChanged();
}

void OptionsController::setOptionSets(std::vector<velmora::OptionSet> sets)
{
    optionSets_ = std::move(sets);
    // Read before clear() empties the box. The choice is found again by name, since its row may
    // have moved; a name no longer listed gives -1, no choice.
    const QString chosen = cbx_Preset->currentText();
    cbx_Preset->clear();
    for (const velmora::OptionSet& set : optionSets_)
        cbx_Preset->addItem(fromUtf8(set.name));
    cbx_Preset->setCurrentIndex(cbx_Preset->findText(chosen));
    btn_PresetDelete->setEnabled(cbx_Preset->currentIndex() >= 0);
}

void OptionsController::cbx_PresetChange(QObject*)
{
    const int chosen = cbx_Preset->currentIndex();
    btn_PresetDelete->setEnabled(chosen >= 0);
    if (chosen >= 0 && chosen < int(optionSets_.size()))
        applyOptionSet(optionSets_[std::size_t(chosen)]);
}

void OptionsController::btn_PresetSaveClick(QObject*)
{
    const std::optional<QString> answer = dialogs().askText(window, QStringLiteral("儲存設定組"),
                                                            QStringLiteral("設定組名稱："), cbx_Preset->currentText());
    if (!answer)
        return;
    // Trimmed before the checks, so a name of spaces counts as empty and " A " means the set "A".
    const QString name = answer->trimmed();
    if (name.isEmpty()) {
        dialogs().message(window, QStringLiteral("請輸入設定組名稱"), QStringLiteral("錯誤"), Dialogs::Icon::Error);
        return;
    }
    // Works on a copy, so answering no to the replacement leaves the saved sets as they were.
    std::vector<velmora::OptionSet> sets = optionSets_;
    const auto same = std::find_if(sets.begin(), sets.end(),
                                   [&](const velmora::OptionSet& set) { return fromUtf8(set.name) == name; });
    // A set of exactly this name, case included, is overwritten where it stands and keeps its row;
    // a new name goes to the end.
    if (same != sets.end()) {
        if (!dialogs().question(window, QStringLiteral("設定組「%1」已存在，是否取代?").arg(name), QStringLiteral("警告"),
                                Dialogs::Icon::Warning))
            return;
        *same = currentOptionSet(name);
    } else {
        sets.push_back(currentOptionSet(name));
    }
    setOptionSets(std::move(sets));
    // setOptionSets has selected the earlier choice again, so the set just saved is selected
    // afterwards.
    cbx_Preset->setCurrentIndex(cbx_Preset->findText(name));
    btn_PresetDelete->setEnabled(true);
}

void OptionsController::btn_PresetDeleteClick(QObject*)
{
    const int chosen = cbx_Preset->currentIndex();
    if (chosen < 0 || chosen >= int(optionSets_.size()))
        return;
    if (!dialogs().question(window, QStringLiteral("是否刪除設定組「%1」?").arg(cbx_Preset->currentText()),
                            QStringLiteral("警告"), Dialogs::Icon::Warning))
        return;
    std::vector<velmora::OptionSet> sets = optionSets_;
    sets.erase(sets.begin() + chosen);
    // Drops the choice before the list is rebuilt, so that setOptionSets does not look for the
    // deleted name. The option controls keep their values.
    cbx_Preset->setCurrentIndex(-1);
    setOptionSets(std::move(sets));
}
