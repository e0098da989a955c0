#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "convert/core/option_set.h"
#include "convert/core/options.h"
#include "convert/core/output_path.h"
#include "widgets/dialogs.h"

class Panel;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class SpinEdit;

// The window's controls and fields the options work on. They stay the window's; the window
// fills this in once its controls are made.
struct OptionsWidgets {
    QWidget* window;            // the owner of the options' dialogs
    ColorDialogState& ColorDialog1;
    QCheckBox* cbx_Center;
    QCheckBox* cbx_Square;
    Panel* pal_BGcolor;
    QCheckBox* cbx_Fixed;
    QCheckBox* cbx_Ratio;
    QLabel* lbl_sed_W;
    SpinEdit* sed_W;
    QLabel* lbl_sed_H;
    SpinEdit* sed_H;
    QCheckBox* cbx_OrgW;
    QCheckBox* cbx_OrgH;
    SpinEdit* sed_Ratio;
    QComboBox* cbx_Rotate;
    SpinEdit* sed_Q;
    QCheckBox* cbx_AutoOrient;
    QCheckBox* cbx_Smooth;
    SpinEdit* sed_MaxKb;
    QLabel* lbl_NewPath;
    QPushButton* btn_Naming;
    QDialog* dlg_Naming;
    QLineEdit* edt_Name;
    SpinEdit* sed_NameStart;
    QComboBox* cbx_Existing;
    QCheckBox* cbx_Outline;
    QComboBox* cbx_Preset;
    QPushButton* btn_PresetSave;
    QPushButton* btn_PresetDelete;
};

// The sizing options, the output names and the saved sets of options: how the controls set one
// another, and every option a conversion reads as they hold it now.
class OptionsController : public QObject, private OptionsWidgets {
    Q_OBJECT
public:
    OptionsController(const OptionsWidgets& widgets, Dialogs& dialogs);

    // Connects the controls' events to the handlers below (convert/form_options.cpp,
    // convert/form_naming.cpp).
    void bind();

    // Every option a conversion reads, as the controls hold them now.
    velmora::ConversionOptions conversionOptions() const;

    void cbx_FixedClick(QObject* sender);
    void cbx_OrgWClick(QObject* sender);
    void cbx_OrgHClick(QObject* sender);
    void cbx_RatioClick(QObject* sender);
    void cbx_SquareClick(QObject* sender);
    void sed_WChange(QObject* sender);
    void sed_HChange(QObject* sender);
    void sed_RatioChange(QObject* sender);
    void pal_BGcolorClick(QObject* sender);
    void cbx_AutoOrientClick(QObject* sender);
    // The sizing mode as the user sets it by clicking its box, through the handlers above.
    void applySizingMode(velmora::SizingMode mode);

    void btn_NamingClick(QObject* sender);
    void cbx_PresetChange(QObject* sender);
    void btn_PresetSaveClick(QObject* sender);
    void btn_PresetDeleteClick(QObject* sender);
    velmora::OutputNaming outputNaming() const;
    // Every option of the window as a set of that name, and the controls set from a set.
    velmora::OptionSet currentOptionSet(const QString& name) const;
    void applyOptionSet(const velmora::OptionSet& set);
    const std::vector<velmora::OptionSet>& optionSets() const { return optionSets_; }
    // Replaces the saved sets (as restored from the settings) and lists them in cbx_Preset.
    void setOptionSets(std::vector<velmora::OptionSet> sets);

signals:
    // An option changed, by the user or from code: what the shown image becomes is to be
    // worked out again.
    void optionsChanged();
    // 依方向轉正 was set: the thumbnails and the pixel sizes follow it.
    void autoOrientChanged(bool autoOrient);

private:
    void bindSizingOptionHandlers();
    void bindPreviewRefresh();
    void bindNamingHandlers();
    Dialogs& dialogs() { return dialogs_; }

    Dialogs& dialogs_;
    std::vector<velmora::OptionSet> optionSets_;   // as cbx_Preset lists them
};
