/*
 * Gives assistive tools a view of custom widgets and of combo boxes with a fixed list. Once
 * installAccessibleWidgets has registered accessibleFor, Qt hands it a class name and an object
 * and gets back an adapter, or null to look elsewhere. The adapters keep almost nothing of their
 * own: they read the widget at each query, so there is no copied value to bring up to date.
 * Requests go the other way, through setCurrentValue and doAction, and end in the widget's setters
 * or signals. Only the combo box adapter holds state, the ids of the child interfaces it has
 * registered.
 */
#include "widgets/accessible_widgets.h"

#include "widgets/busy_indicator.h"
#include "widgets/panel.h"
#include "widgets/spin_edit.h"
#include "widgets/splitter.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <QWindow>
#include <QLineEdit>
#include <algorithm>
#include <vector>

namespace {

// A spin box whose value is the number shown; setting it goes through setValue, so it is
// clamped and reported through `changed` as typing is.
class SpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // Naming `changed()` as a controlling signal lets Qt report the objects connected to it as
    // controlled by this spin box. The name is matched as text, so it must follow the signal if
    // that is renamed.
    explicit SpinEditAccessible(SpinEdit* edit)
        : QAccessibleWidget(edit, QAccessible::SpinBox)
    {
        addControllingSignal(QStringLiteral("changed()"));
    }

    SpinEdit* spinEdit() const { return static_cast<SpinEdit*>(widget()); }

    // Qt finds optional interfaces through this cast, and the base class does not offer the value
    // interface. Without the override the value methods below would exist but no client could
    // reach them. The static_cast also matters: with two base classes, the returned address must
    // be that of the value part, not of the object's start.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return spinEdit()->text();
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return spinEdit()->value(); }
    // A variant that holds no number converts to 0, which then goes through the same clamping as
    // other values.
    void setCurrentValue(const QVariant& value) override { spinEdit()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return spinEdit()->maximum(); }
    QVariant minimumValue() const override { return spinEdit()->minimum(); }
    QVariant minimumStepSize() const override { return spinEdit()->increment(); }

    // Puts the two stepping actions in front of those the base class offers. doAction has to
    // recognise the same names, and hands the others to the base class.
    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            spinEdit()->stepBy(1);
        else if (name == decreaseAction())
            spinEdit()->stepBy(-1);
        else
            QAccessibleWidget::doAction(name);
    }
};

// The indicator knows no count, only that a batch runs: an indeterminate progress bar (0 of
// 0), busy while it turns. The "n / N" beside it is a label of its own.
class BusyIndicatorAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit BusyIndicatorAccessible(BusyIndicator* indicator)
        : QAccessibleWidget(indicator, QAccessible::ProgressBar)
    {
    }

    BusyIndicator* indicator() const { return static_cast<BusyIndicator*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Busy follows the animation clock, so an indicator that is disabled or hidden reports itself
    // as not busy.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.busy = indicator()->isRunning();
        return s;
    }

    QVariant currentValue() const override { return 0; }
    // The value interface requires a setter, but there is nothing here to set, so requests are
    // ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return 0; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }
};

// The value is the width of the panel it controls, settable as a drag sets it.
class SplitterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SplitterAccessible(Splitter* splitter)
        : QAccessibleWidget(splitter, QAccessible::Splitter)
    {
    }

    Splitter* splitter() const { return static_cast<Splitter*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Reads 0 while the splitter controls no panel; setCurrentValue then does nothing.
    QVariant currentValue() const override
    {
        return splitter()->controlled() ? splitter()->controlled()->width() : 0;
    }
    void setCurrentValue(const QVariant& value) override
    {
        QWidget* panel = splitter()->controlled();
        if (!panel)
            return;
        // std::clamp needs its lower bound to be no greater than its upper one. maximumValue keeps
        // to that by never returning less than kMinimumSize.
        const int width = std::clamp(value.toInt(), Splitter::kMinimumSize, maximumValue().toInt());
        if (width == panel->width())
            return;
        // Fixing the width does not by itself tell the splitter's listeners, so `moved` is emitted
        // by hand, after the resize, so that they find the panel at its new width. A request for
        // the present width has returned above and emits nothing.
        panel->setFixedWidth(width);
        emit splitter()->moved(width);
    }
    // Leaves kMinimumSize for whatever lies on the other side of the splitter. In a parent 800
    // wide with a splitter 5 wide, the limit is 795 less kMinimumSize. A parent too narrow for
    // that gives a smaller or negative room, which is raised to kMinimumSize. Without a parent the
    // present width is the limit.
    QVariant maximumValue() const override
    {
        const QWidget* parent = splitter()->parentWidget();
        const int room = parent ? parent->width() - splitter()->width() - Splitter::kMinimumSize : currentValue().toInt();
        return std::max(int(Splitter::kMinimumSize), room);
    }
    QVariant minimumValue() const override { return Splitter::kMinimumSize; }
    QVariant minimumStepSize() const override { return 1; }
};

// A panel holding controls is a group; a bare one with a caption is what its click makes of
// it, a button (the background colour swatch).
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(Panel* panel)
        : QAccessibleWidget(panel, QAccessible::Grouping)
    {
    }

    Panel* panel() const { return static_cast<Panel*>(widget()); }
    // Worked out at each call, so a panel turns from button to group as soon as it gets a child.
    // Role, name and actions all ask here and so stay in agreement.
    bool isButton() const { return childCount() == 0; }

    QAccessible::Role role() const override { return isButton() ? QAccessible::Button : QAccessible::Grouping; }

    QString text(QAccessible::Text t) const override
    {
        QString shown = QAccessibleWidget::text(t);
        // The caption is only a fallback: a name that the base class finds takes precedence, and a
        // group does not take its caption as its name.
        if (t == QAccessible::Name && shown.isEmpty() && isButton())
            shown = panel()->caption();
        return shown;
    }

    QStringList actionNames() const override
    {
        return isButton() ? QStringList{pressAction()} : QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        // A press emits `clicked` directly, with no mouse event, so the enabled state that would
        // block a real click has to be checked here.
        if (isButton() && name == pressAction() && panel()->isEnabled())
            emit panel()->clicked();
        else
            QAccessibleWidget::doAction(name);
    }
};

// One choice of a combo box; pressing it chooses it as a pick from the drop-down does, so
// the handlers bound to the user's choice run.
class ComboItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Refers to its choice by position, not by text: if items are inserted before it, the same
    // interface describes whichever choice now has that index. The ComboBoxAccessible that
    // registers it also deletes it.
    ComboItemAccessible(QComboBox* combo, int index)
        : combo_(combo)
        , index_(index)
    {
    }

    // Fails once the combo box is destroyed, as the QPointer then reads null, or once the list has
    // become too short for this index. The methods that read the item check this first.
    bool isValid() const override { return combo_ && index_ < combo_->count(); }
    // A choice is no QObject, so Qt cannot tie this interface to an object's lifetime; it is
    // reached by its registered id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return combo_ ? combo_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return combo_ ? QAccessible::queryAccessibleInterface(combo_) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QRect rect() const override { return {}; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? combo_->itemText(index_) : QString();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invalid = !isValid();
        s.selectable = true;
        s.selected = isValid() && combo_->currentIndex() == index_;
        s.disabled = combo_ && !combo_->isEnabled();
        // Out of sight until the drop-down opens.
        s.invisible = true;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid() || !combo_->isEnabled())
            return;
        // The index is set first so that handlers of the two signals already see the new choice.
        // setCurrentIndex does not emit `activated` or `textActivated`, which are kept for the
        // user's picks, hence the explicit emits. They also fire when the choice was already
        // current, as a pick from the list does.
        combo_->setCurrentIndex(index_);
        emit combo_->activated(index_);
        emit combo_->textActivated(combo_->itemText(index_));
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QComboBox> combo_;
    int index_;
};

// A drop-down list named by what it is (Qt names one by its chosen item on Linux), its value
// the chosen item, its choices as children that can be pressed, and the arrow keys' stepping
// as increase and decrease.
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
        addControllingSignal(QStringLiteral("activated(int)"));
    }

    // The choices have no QObject whose destruction would remove them from Qt's registry, so they
    // are deleted here by id. An id of 0 marks a choice that was never asked for.
    ~ComboBoxAccessible() override
    {
        for (const QAccessible::Id id : items_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return combo()->currentText();
        QString shown = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && shown.isEmpty())
            shown = combo()->currentText();
        return shown;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.hasPopup = true;
        return s;
    }

    int childCount() const override { return combo()->count(); }
    // Makes the interface for a choice on first request and returns the same one afterwards, so
    // clients can compare pointers. Asking for index 3 first grows the list to four ids, of which
    // 0 to 2 stay 0 until they are requested.
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= combo()->count())
            return nullptr;
        if (std::size_t(index) >= items_.size())
            items_.resize(std::size_t(index) + 1, 0);
        QAccessible::Id& id = items_[std::size_t(index)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new ComboItemAccessible(combo(), index));
        return QAccessible::accessibleInterface(id);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Bounded by both sizes: items_ may be shorter than the list, as it grows on demand, or
        // longer, as it does not shrink when choices are removed.
        for (std::size_t index = 0; index < items_.size() && int(index) < combo()->count(); ++index)
            if (items_[index] && QAccessible::accessibleInterface(items_[index]) == child)
                return int(index);
        return -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        return {showMenuAction(), pressAction(), increaseAction(), decreaseAction()};
    }
    void doAction(const QString& name) override
    {
        if (!combo()->isEnabled())
            return;
        if (name == showMenuAction() || name == pressAction()) {
            combo()->showPopup();
        } else if (name == increaseAction() || name == decreaseAction()) {
            const int index = combo()->currentIndex() + (name == increaseAction() ? 1 : -1);
            // Stepping stops at the ends and does not wrap: with five choices and index 4 current,
            // increase gives 5 and is dropped. With nothing chosen the index is -1, so increase
            // picks the first choice and decrease does nothing. Going through the child's press
            // makes the user-choice signals fire.
            if (index >= 0 && index < combo()->count())
                child(index)->actionInterface()->doAction(pressAction());
        }
    }

private:
    // Indexed by choice, 0 meaning not yet registered. Mutable because the const method child
    // fills it.
    mutable std::vector<QAccessible::Id> items_;
};

// The class names are compared as text, so renaming a widget class without changing it here
// silently returns that widget to Qt's default interface. The casts rely on the name being that of
// the object's class or one of its bases. Null lets Qt try its other sources.
QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("SpinEdit"))
        return new SpinEditAccessible(static_cast<SpinEdit*>(object));
    if (className == QLatin1String("BusyIndicator"))
        return new BusyIndicatorAccessible(static_cast<BusyIndicator*>(object));
    if (className == QLatin1String("Splitter"))
        return new SplitterAccessible(static_cast<Splitter*>(object));
    if (className == QLatin1String("Panel"))
        return new PanelAccessible(static_cast<Panel*>(object));
    // An editable combo box keeps Qt's own, which reaches its text field.
    if (className == QLatin1String("QComboBox") && !static_cast<QComboBox*>(object)->isEditable())
        return new ComboBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

// The initialiser of a function-local static runs once, even if threads race to it. Call this
// before interfaces are requested for the widgets, since Qt caches an interface once made and
// would go on using the default one.
void installAccessibleWidgets()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}
