#include "convert/options_controller.h"
#include "system/application.h"

#include "convert/core/rotation.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

// The handlers below set check states and enabled states from code only; neither raises
// `clicked`, so no handler here ever sets off another one.

namespace {

void setWidthFieldEnabled(const OptionsWidgets& window, bool enabled)
{
    window.sed_W->setEnabled(enabled);
    window.lbl_sed_W->setEnabled(enabled);
}

void setHeightFieldEnabled(const OptionsWidgets& window, bool enabled)
{
    window.sed_H->setEnabled(enabled);
    window.lbl_sed_H->setEnabled(enabled);
}

// Typing a size means the user wants a fixed size, unless that mode is already on.
void switchToFixedSize(const OptionsWidgets& window)
{
    if (window.cbx_Fixed->isChecked())
        return;
    window.cbx_Fixed->setChecked(true);
    window.cbx_Ratio->setChecked(false);
}

// Each channel inverted, so the caption stays readable on any swatch colour.
QColor invertedColour(const QColor& colour)
{
    return QColor(colour.red() ^ 0xFF, colour.green() ^ 0xFF, colour.blue() ^ 0xFF);
}

velmora::Rgb toRgb(const QColor& colour)
{
    return {std::uint8_t(colour.red()), std::uint8_t(colour.green()), std::uint8_t(colour.blue())};
}

} // namespace

velmora::ConversionOptions OptionsController::conversionOptions() const
{
    velmora::ConversionOptions options;
    options.mode = velmora::sizingModeOf(cbx_Fixed->isChecked(), cbx_OrgW->isChecked(), cbx_OrgH->isChecked());
    options.width = sed_W->value();
    options.height = sed_H->value();
    options.percent = sed_Ratio->value();
    options.quality = sed_Q->value();
    options.square = cbx_Square->isChecked();
    options.centre = cbx_Center->isChecked();
    options.rotation = velmora::parseRotation(cbx_Rotate->currentText().toStdString());
    options.background = toRgb(pal_BGcolor->color());
    options.autoOrient = cbx_AutoOrient->isChecked();
    options.smooth = cbx_Smooth->isChecked();
    // A number typed beyond the limits and not yet confirmed counts as brought into them.
    options.maxKb = velmora::kMaxKbRange.clamp(sed_MaxKb->value());
    options.outline = cbx_Outline->isChecked();
    options.existing = velmora::ExistingOutput(std::clamp(cbx_Existing->currentIndex(), 0, 2));
    return options;
}

OptionsController::OptionsController(const OptionsWidgets& widgets, Dialogs& dialogs)
    : OptionsWidgets(widgets)
    , dialogs_(dialogs)
{
}

// In this order, so that a change's own handler has set the other controls before the preview
// is asked again.
void OptionsController::bind()
{
    bindSizingOptionHandlers();
    bindPreviewRefresh();
    bindNamingHandlers();
}

void OptionsController::bindSizingOptionHandlers()
{
    connect(cbx_Fixed, &QCheckBox::clicked, this, guardedHandler([this] { cbx_FixedClick(cbx_Fixed); }));
    connect(cbx_Ratio, &QCheckBox::clicked, this, guardedHandler([this] { cbx_RatioClick(cbx_Ratio); }));
    connect(cbx_OrgW, &QCheckBox::clicked, this, guardedHandler([this] { cbx_OrgWClick(cbx_OrgW); }));
    connect(cbx_OrgH, &QCheckBox::clicked, this, guardedHandler([this] { cbx_OrgHClick(cbx_OrgH); }));
    connect(cbx_Square, &QCheckBox::clicked, this, guardedHandler([this] { cbx_SquareClick(cbx_Square); }));
    connect(sed_W, &SpinEdit::changed, this, guardedHandler([this] { sed_WChange(sed_W); }));
    connect(sed_H, &SpinEdit::changed, this, guardedHandler([this] { sed_HChange(sed_H); }));
    connect(sed_Ratio, &SpinEdit::changed, this, guardedHandler([this] { sed_RatioChange(sed_Ratio); }));
    connect(pal_BGcolor, &Panel::clicked, this, guardedHandler([this] { pal_BGcolorClick(pal_BGcolor); }));
    connect(cbx_AutoOrient, &QCheckBox::clicked, this, guardedHandler([this] { cbx_AutoOrientClick(cbx_AutoOrient); }));
}

void OptionsController::cbx_FixedClick(QObject*)
{
    cbx_OrgW->setChecked(false);
    cbx_OrgH->setChecked(false);
    cbx_OrgW->setEnabled(true);
    cbx_OrgH->setEnabled(true);
    cbx_Ratio->setChecked(false);
    setWidthFieldEnabled(*this, true);
    setHeightFieldEnabled(*this, true);
    sed_Ratio->setEnabled(false);
}

void OptionsController::cbx_RatioClick(QObject*)
{
    cbx_Fixed->setChecked(false);
    cbx_OrgW->setChecked(false);
    cbx_OrgH->setChecked(false);
    cbx_OrgW->setEnabled(false);
    cbx_OrgH->setEnabled(false);
    setWidthFieldEnabled(*this, false);
    setHeightFieldEnabled(*this, false);
    sed_Ratio->setEnabled(true);
}

void OptionsController::cbx_OrgWClick(QObject*)
{
    const bool fitWidth = cbx_OrgW->isChecked();
    setHeightFieldEnabled(*this, !fitWidth);
    setWidthFieldEnabled(*this, fitWidth);
    cbx_OrgH->setChecked(!fitWidth);
    if (fitWidth)
        cbx_Fixed->setChecked(true);
}

void OptionsController::cbx_OrgHClick(QObject*)
{
    const bool fitHeight = cbx_OrgH->isChecked();
    setWidthFieldEnabled(*this, !fitHeight);
    setHeightFieldEnabled(*this, fitHeight);
    cbx_OrgW->setChecked(!fitHeight);
    if (fitHeight)
        cbx_Fixed->setChecked(true);
}

void OptionsController::cbx_SquareClick(QObject*)
{
    cbx_OrgW->setChecked(true);
    setHeightFieldEnabled(*this, false);
    setWidthFieldEnabled(*this, true);
    cbx_OrgH->setChecked(false);
    pal_BGcolor->setVisible(cbx_Square->isChecked());
}

void OptionsController::sed_WChange(QObject*)
{
    switchToFixedSize(*this);
}

void OptionsController::sed_HChange(QObject*)
{
    switchToFixedSize(*this);
}

void OptionsController::sed_RatioChange(QObject*)
{
    if (cbx_Ratio->isChecked())
        return;
    cbx_Fixed->setChecked(false);
    cbx_Ratio->setChecked(true);
}

void OptionsController::pal_BGcolorClick(QObject*)
{
    // The picker starts from its own last confirmed colour, not from the swatch, which may
    // show a colour restored from the settings.
    const std::optional<QColor> picked = dialogs().pickColour(window, ColorDialog1.color);
    if (!picked)
        return;
    pal_BGcolor->setColor(*picked);
    pal_BGcolor->setFontColor(invertedColour(*picked));
    ColorDialog1.color = *picked;
    emit optionsChanged();
}

// The thumbnails, the enlarged view and the pixel sizes show the photos the way they will be converted.
void OptionsController::cbx_AutoOrientClick(QObject*)
{
    emit autoOrientChanged(cbx_AutoOrient->isChecked());
}

// Every change of an option control, by the user or from code, asks again; the preview itself
// waits for the changes to settle and converts nothing when the answer is already shown.
void OptionsController::bindPreviewRefresh()
{
    const auto refresh = guardedHandler([this] { emit optionsChanged(); });
    for (QCheckBox* box : {cbx_Center, cbx_Square, cbx_Fixed, cbx_OrgW, cbx_OrgH, cbx_AutoOrient, cbx_Smooth})
        connect(box, &QCheckBox::toggled, this, refresh);
    for (SpinEdit* edit : {sed_W, sed_H, sed_Ratio, sed_Q, sed_MaxKb})
        connect(edit, &SpinEdit::changed, this, refresh);
    connect(cbx_Rotate, &QComboBox::currentIndexChanged, this, refresh);
}

// A mode restored or taken from a saved set, as the user would set it by clicking its box; the
// swatch follows the square box, which keeps its state.
void OptionsController::applySizingMode(velmora::SizingMode mode)
{
    if (mode == velmora::SizingMode::Percentage) {
        cbx_Ratio->setChecked(true);
        cbx_RatioClick(this);
    } else {
        cbx_Fixed->setChecked(true);
        cbx_FixedClick(this);
        if (mode == velmora::SizingMode::FitWidth) {
            cbx_OrgW->setChecked(true);
            cbx_OrgWClick(this);
        } else if (mode == velmora::SizingMode::FitHeight) {
            cbx_OrgH->setChecked(true);
            cbx_OrgHClick(this);
        }
    }
    pal_BGcolor->setVisible(cbx_Square->isChecked());
}
