// The thumbnail list as screen readers and automation see it: a list whose items are the
// entries, named by their captions and carrying their selected and current states, followed by
// the four navigator buttons and the controls standing on the bands.
#include "thumbnails/thumbnail_list.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>
#include <array>
#include <vector>

namespace {

constexpr std::size_t kNavigatorCount = 4;

// Parts of the list that are no widget of their own: an entry or a navigator button.
class ListPartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ListPartAccessible(ThumbnailList* list, int childIndex)
        : list_(list)
        , childIndex_(childIndex)
    {
    }

    bool isValid() const override { return bool(list_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return list_ ? QAccessible::queryAccessibleInterface(list_) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

protected:
    QPointer<ThumbnailList> list_;
    int childIndex_;
};

class EntryAccessible : public ListPartAccessible {
public:
    using ListPartAccessible::ListPartAccessible;

    int entry() const { return childIndex_; }
    bool isValid() const override { return list_ && entry() < list_->count(); }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString caption = list_->caption(entry());
            return caption.isEmpty() ? QFileInfo(list_->path(entry())).fileName() : caption;
        }
        case QAccessible::Description:
            return list_->path(entry());
        default:
            return {};
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = list_->isSelected(entry());
        // Current is the entry the details show; focused the one the keys and navigator stand on.
        s.active = list_->currentIndex() == entry();
        s.focused = list_->hasFocus() && list_->selection().keyboardBase() == entry();
        s.disabled = !list_->isEnabled();
        const QRect shown = list_->entryRect(entry());
        s.offscreen = !list_->viewport()->rect().intersects(shown);
        s.invisible = !list_->isVisible();
        return s;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = list_->entryRect(entry());
        return {list_->viewport()->mapToGlobal(shown.topLeft()), shown.size()};
    }

    // Press does what a click does; toggle flips the flag alone, as a Ctrl+click does.
    QStringList actionNames() const override { return {pressAction(), toggleAction(), setFocusAction()}; }
    void doAction(const QString& name) override
    {
        if (!isValid() || !list_->isEnabled())
            return;
        if (name == pressAction() || name == setFocusAction())
            list_->clickEntry(entry());
        else if (name == toggleAction())
            list_->clickEntry(entry(), Qt::ControlModifier);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

class NavigatorAccessible : public ListPartAccessible {
public:
    NavigatorAccessible(ThumbnailList* list, int childIndex, ThumbnailList::NavigatorButton button)
        : ListPartAccessible(list, childIndex)
        , button_(button)
    {
    }

    bool isValid() const override { return bool(list_); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? ThumbnailList::navigatorHint(button_) : QString();
    }

    // A button that cannot act is not drawn: it is neither shown nor enabled.
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const bool acting = list_ && !list_->navigatorButtonRect(button_).isEmpty();
        s.invisible = !acting || !list_->isVisible();
        s.disabled = !acting || !list_->isEnabled();
        return s;
    }

    QRect rect() const override
    {
        if (!list_)
            return {};
        const QRect place = list_->navigatorButtonRect(button_);
        return {list_->mapToGlobal(place.topLeft()), place.size()};
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && list_ && list_->isEnabled())
            list_->pressNavigator(button_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    ThumbnailList::NavigatorButton button_;
};

} // namespace

// Children in this order: the entries, the navigator buttons, then the widgets placed on the
// list (the window's controls and the shown scroll bars). The parts are made once per place
// and registered, so that a screen reader keeps the same object for an entry.
class ThumbnailListAccessible : public QAccessibleWidget {
public:
    explicit ThumbnailListAccessible(ThumbnailList* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    ~ThumbnailListAccessible() override
    {
        for (const QAccessible::Id id : parts_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    ThumbnailList* list() const { return static_cast<ThumbnailList*>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiSelectable = true;
        return s;
    }

    int childCount() const override { return list()->count() + int(kNavigatorCount + placedWidgets().size()); }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const int entries = list()->count();
        if (index < entries)
            return part(kNavigatorCount + std::size_t(index), index);
        if (index < entries + int(kNavigatorCount))
            return part(std::size_t(index - entries), index);
        const std::vector<QWidget*> widgets = placedWidgets();
        const std::size_t placed = std::size_t(index - entries) - kNavigatorCount;
        return placed < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[placed]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (auto* entry = dynamic_cast<const EntryAccessible*>(child))
            return entry->parent() == this && entry->isValid() ? entry->entry() : -1;
        for (std::size_t button = 0; button < kNavigatorCount && button < parts_.size(); ++button)
            if (parts_[button] && QAccessible::accessibleInterface(parts_[button]) == child)
                return list()->count() + int(button);
        const std::vector<QWidget*> widgets = placedWidgets();
        for (std::size_t placed = 0; placed < widgets.size(); ++placed)
            if (child->object() == widgets[placed])
                return list()->count() + int(kNavigatorCount + placed);
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int index = 0; index < childCount(); ++index) {
            QAccessibleInterface* candidate = child(index);
            if (candidate && !candidate->state().invisible && !candidate->state().offscreen
                && candidate->rect().contains(x, y))
                return candidate;
        }
        return nullptr;
    }

private:
    // The navigator buttons are kept at the front of the store, the entries after them, so
    // that a growing list never moves a button's slot.
    QAccessibleInterface* part(std::size_t at, int childIndex) const
    {
        if (at >= parts_.size())
            parts_.resize(at + 1, 0);
        if (!parts_[at]) {
            QAccessibleInterface* made = nullptr;
            if (at < kNavigatorCount)
                made = new NavigatorAccessible(list(), childIndex, ThumbnailList::NavigatorButton(at));
            else
                made = new EntryAccessible(list(), int(at - kNavigatorCount));
            parts_[at] = QAccessible::registerAccessibleInterface(made);
        }
        return QAccessible::accessibleInterface(parts_[at]);
    }

    std::vector<QWidget*> placedWidgets() const
    {
        std::vector<QWidget*> widgets;
        for (QObject* object : list()->children()) {
            auto* w = qobject_cast<QWidget*>(object);
            if (!w || w->isWindow() || w == list()->viewport() || w == list()->header_ || w == list()->footer_
                || w == list()->zoomView_ || w->objectName().startsWith(QLatin1String("qt_scrollarea")))
                continue;
            widgets.push_back(w);
        }
        return widgets;
    }

    mutable std::vector<QAccessible::Id> parts_;
};

namespace {

QAccessibleInterface* accessibleFor(const QString& className, QObject* object)
{
    if (className == QLatin1String("ThumbnailList") && object && object->isWidgetType())
        return new ThumbnailListAccessible(static_cast<ThumbnailList*>(object));
    return nullptr;
}

} // namespace

void ThumbnailList::installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    (void)installed;
}

void ThumbnailList::announceCurrent()
{
    // Not asked whether a reader listens: QAccessible does that, and a test's handler listens
    // without one.
    if (count() == 0)
        return;
    const int position = selection().keyboardBase();
    QAccessibleEvent flags(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&flags);
    if (hasFocus() && isValid(position)) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(position);
        QAccessible::updateAccessibility(&focus);
    }
}

void ThumbnailList::announceEntries()
{
    // Entries came or went: a reader reads the list's children again.
    QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}
