#include "app/main_window.h"
#include "system/application.h"

#include "widgets/panel.h"
#include "widgets/spin_edit.h"
#include "thumbnails/thumbnail_list.h"

#include <QCheckBox>
#include <QLabel>

// The handlers below set check states and enabled states from code only; neither raises
// `clicked`, so no handler here ever sets off another one.

namespace {

void setWidthFieldEnabled(TForm_DoreRod& window, bool enabled)
{
    window.sed_W->setEnabled(enabled);
    window.lbl_sed_W->setEnabled(enabled);
}

void setHeightFieldEnabled(TForm_DoreRod& window, bool enabled)
{
    window.sed_H->setEnabled(enabled);
    window.lbl_sed_H->setEnabled(enabled);
}

// Typing a size means the user wants a fixed size, unless that mode is already on.
void switchToFixedSize(TForm_DoreRod& window)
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

} // namespace

void TForm_DoreRod::bindSizingOptionHandlers()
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

void TForm_DoreRod::cbx_FixedClick(QObject*)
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

void TForm_DoreRod::cbx_RatioClick(QObject*)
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

void TForm_DoreRod::cbx_OrgWClick(QObject*)
{
    const bool fitWidth = cbx_OrgW->isChecked();
    setHeightFieldEnabled(*this, !fitWidth);
    setWidthFieldEnabled(*this, fitWidth);
    cbx_OrgH->setChecked(!fitWidth);
    if (fitWidth)
        cbx_Fixed->setChecked(true);
}

void TForm_DoreRod::cbx_OrgHClick(QObject*)
{
    const bool fitHeight = cbx_OrgH->isChecked();
    setWidthFieldEnabled(*this, !fitHeight);
    setHeightFieldEnabled(*this, fitHeight);
    cbx_OrgW->setChecked(!fitHeight);
    if (fitHeight)
        cbx_Fixed->setChecked(true);
}

void TForm_DoreRod::cbx_SquareClick(QObject*)
{
    cbx_OrgW->setChecked(true);
    setHeightFieldEnabled(*this, false);
    setWidthFieldEnabled(*this, true);
    cbx_OrgH->setChecked(false);
    pal_BGcolor->setVisible(cbx_Square->isChecked());
}

void TForm_DoreRod::sed_WChange(QObject*)
{
    switchToFixedSize(*this);
}

void TForm_DoreRod::sed_HChange(QObject*)
{
    switchToFixedSize(*this);
}

void TForm_DoreRod::sed_RatioChange(QObject*)
{
    if (cbx_Ratio->isChecked())
        return;
    cbx_Fixed->setChecked(false);
    cbx_Ratio->setChecked(true);
}

void TForm_DoreRod::pal_BGcolorClick(QObject*)
{
    // The picker starts from its own last confirmed colour, not from the swatch, which may
    // show a colour restored from the settings.
    const std::optional<QColor> picked = dialogs().pickColour(this, ColorDialog1.color);
    if (!picked)
        return;
    pal_BGcolor->setColor(*picked);
    pal_BGcolor->setFontColor(invertedColour(*picked));
    ColorDialog1.color = *picked;
    refreshPreview();
}

// The thumbnails, the enlarged view and the pixel sizes show the photos the way they will be converted.
void TForm_DoreRod::cbx_AutoOrientClick(QObject*)
{
    simg_Jpg->setAutoOrient(cbx_AutoOrient->isChecked());
    // The size the other way round is no longer true; the decoder brings the new one.
    if (detailsIndex_ >= 0)
        showPixelSize(detailsIndex_);
}

// A mode restored or taken from a saved set, as the user would set it by clicking its box; the
// swatch follows the square box, which keeps its state.
void TForm_DoreRod::applySizingMode(velmora::SizingMode mode)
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
