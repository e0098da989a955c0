// The selection gestures of the thumbnail list: pointer, keys, navigator and the enlarged view.
#include "thumbnails/thumbnail_list.h"
#include "thumbnails/thumbnail_list_parts.h"

#include "thumbnails/thumbnail_decoder.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>

namespace {

// A press turns into a drag once the pointer moved this far along the scrolling direction.
constexpr int kDragDistance = 2;
constexpr int kNavigatorGap = 4;
constexpr int kNavigatorMargin = 8;

// The order must follow the values of NavigatorButton, since bandEvent and navigatorHint index the
// array with the button's number.
const std::array<QString, 4>& navigatorHints()
{
    static const std::array<QString, 4> hints = {QStringLiteral("上一頁"), QStringLiteral("上一張"),
                                                 QStringLiteral("下一張"), QStringLiteral("下一頁")};
    return hints;
}

} // namespace

// The position is passed on twice: in viewport coordinates for entries and dragging, and in the
// list's own coordinates for the navigator, which lies in the footer, outside the viewport.
// bandEvent feeds the same pointer functions, so a gesture behaves alike wherever it starts.
void ThumbnailList::mousePressEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    pointerPress(position, viewport()->mapTo(this, position), event->button(), event->modifiers());
}

void ThumbnailList::mouseMoveEvent(QMouseEvent* event)
{
    pointerMove(event->position().toPoint(), event->buttons());
}

void ThumbnailList::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    pointerRelease(position, viewport()->mapTo(this, position), event->button());
}

// The first click of the pair has already gone through pointerRelease and set the selection. What
// opens is the current entry, which a Control click does not change, so it can differ from the
// entry under the pointer. No press is begun here, so the release that follows finds none active
// and is ignored.
void ThumbnailList::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || std::exchange(ignoreNextDoubleClick_, false))
        return;
    if (indexAt(event->position().toPoint()) >= 0 && isValid(currentIndex()))
        zoom(currentIndex());
}

void ThumbnailList::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // The sideways angle counts when there is no vertical one, so a tilted wheel scrolls too. With
    // a cell of 100, a delta of 120 lowers the scroll value by 120 * 100 / 240 = 50.
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    // One notch of a wheel moves half an entry.
    scrollBar()->setValue(scrollBar()->value() - delta * d_->geometry.cell() / 240);
    event->accept();
}

void ThumbnailList::contextMenuEvent(QContextMenuEvent* event)
{
    showPopup(event->globalPos());
}

bool ThumbnailList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        // No further move arrives once the pointer has left, so the highlight has to be taken off
        // here.
        setHovered(-1);
    } else if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = indexAt(help->pos());
        if (index >= 0 && !caption(index).isEmpty())
            QToolTip::showText(help->globalPos(), caption(index), viewport(), entryRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The list itself paints and operates the header, the footer and the enlarged view. A true result
// keeps the watched widget's own handler from running.
bool ThumbnailList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == header_ || watched == footer_)
        return bandEvent(static_cast<QWidget*>(watched), event);
    if (watched == zoomView_)
        return zoomViewEvent(event);
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool ThumbnailList::bandEvent(QWidget* band, QEvent* event)
{
    // Gives the position first in viewport, then in list coordinates. A drag begun on a band can
    // thus be measured like one begun on an entry, even though the point lies outside the
    // viewport.
    const auto mapped = [&](const QMouseEvent* mouse) {
        const QPoint listPosition = band->mapTo(this, mouse->position().toPoint());
        return std::pair{viewport()->mapFrom(this, listPosition), listPosition};
    };
    switch (event->type()) {
    case QEvent::Paint: {
        // paintHeader is const and just draws banner_, so the banner is brought up to date before
        // painting starts.
        if (band == header_)
            prepareBanner();
        QPainter painter(band);
        band == header_ ? paintHeader(painter) : paintFooter(painter);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt delivers the second press of a quick pair as a double click. Treating it as a press
        // lets rapid clicks on a navigator button count one by one, except for the half left over
        // from closing the enlarged view.
        if (event->type() == QEvent::MouseButtonDblClick && std::exchange(ignoreNextDoubleClick_, false))
            return true;
        const auto [inViewport, inList] = mapped(mouse);
        pointerPress(inViewport, inList, mouse->button(), mouse->modifiers());
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        pointerMove(mapped(mouse).first, mouse->buttons());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto [inViewport, inList] = mapped(mouse);
        pointerRelease(inViewport, inList, mouse->button());
        return true;
    }
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int button = navigatorAt(band->mapTo(this, help->pos()));
        if (button >= 0)
            QToolTip::showText(help->globalPos(), navigatorHints()[std::size_t(button)], band);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        return false;
    }
}

bool ThumbnailList::zoomViewEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(zoomView_);
        paintZoom(painter);
        return true;
    }
    // The view closes on the press, so a following double click lands on whatever was beneath it,
    // the viewport or a band. Both places consult ignoreNextDoubleClick_ for that reason.
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            unzoom();
            // The second half of a double click returns too; it must not zoom again.
            ignoreNextDoubleClick_ = true;
        }
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            unzoom();
        return true;
    // Swallowed so that they do not travel on to the list, which would otherwise scroll or change
    // its highlight behind the enlarged view.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

void ThumbnailList::pointerPress(QPoint viewportPosition, QPoint listPosition, Qt::MouseButton button,
                                 Qt::KeyboardModifiers modifiers)
{
    // Any new press, whatever its button, ends the wait for a leftover double click. That is why
    // this stands before the button test.
    ignoreNextDoubleClick_ = false;
    if (button != Qt::LeftButton)
        return;
    // Nothing is selected yet: the press may still become a drag, so the decision falls in
    // pointerRelease. The modifiers are those held now, not those at the release.
    d_->press = Press{};
    d_->press.active = true;
    d_->press.position = viewportPosition;
    d_->press.scrollStart = scrollOffset();
    d_->press.modifiers = modifiers;
    d_->press.navigator = navigatorAt(listPosition);
}

void ThumbnailList::pointerMove(QPoint viewportPosition, Qt::MouseButtons buttons)
{
    // A press on a navigator button never scrolls; its moves fall through to the hover update
    // below.
    if (d_->press.active && d_->press.navigator < 0 && (buttons & Qt::LeftButton)) {
        const QPoint moved = viewportPosition - d_->press.position;
        const int along = d_->geometry.sideways ? moved.x() : moved.y();
        // Once set, the flag stays for the rest of the press, so returning to the starting point
        // scrolls back but does not turn the gesture into a click again. The scroll value is
        // worked out from the start of the press: with scrollStart 40, moving from y 100 to y 70
        // gives along = -30 and a value of 70.
        if (std::abs(along) >= kDragDistance)
            d_->press.dragging = true;
        if (d_->press.dragging)
            scrollBar()->setValue(d_->press.scrollStart - along);
        return;
    }
    // Bands report positions outside the viewport too; these must not highlight an entry.
    setHovered(viewport()->rect().contains(viewportPosition) ? indexAt(viewportPosition) : -1);
}

void ThumbnailList::pointerRelease(QPoint viewportPosition, QPoint listPosition, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !d_->press.active)
        return;
    // A release away from the press counts even when no move was reported in between.
    pointerMove(viewportPosition, Qt::LeftButton);
    // The press is cleared before anything is acted on, so code reached through the itemSelect
    // signal finds no gesture in progress.
    const Press done = std::exchange(d_->press, Press{});
    if (done.navigator >= 0) {
        // The button works on release, and only if the pointer is still over the one that was
        // pressed; sliding off cancels it.
        if (navigatorAt(listPosition) == done.navigator)
            moveKeyboard(d_->selection.navigationTarget(navigatorStep(NavigatorButton(done.navigator))),
                         done.modifiers);
        return;
    }
    // The entry pressed is the one clicked, not the one under the release. In a list that scrolls
    // vertically, a purely sideways move of 50 pixels is no drag and still clicks it.
    if (!done.dragging)
        clickAt(done.position, done.modifiers);
}

// A click beside the entries is passed on as -1, which takes the selection off the current entry.
// clickEntry, by contrast, ignores an index that is not valid.
void ThumbnailList::clickAt(QPoint viewportPosition, Qt::KeyboardModifiers modifiers)
{
    const int index = viewport()->rect().contains(viewportPosition) ? indexAt(viewportPosition) : -1;
    followGesture(d_->selection.click(index, modifiers));
}

QString ThumbnailList::navigatorHint(NavigatorButton button)
{
    return navigatorHints()[std::size_t(button)];
}

void ThumbnailList::clickEntry(int index, Qt::KeyboardModifiers modifiers)
{
    if (isValid(index))
        followGesture(d_->selection.click(index, modifiers));
}

void ThumbnailList::pressNavigator(NavigatorButton button)
{
    // An empty rectangle means the button is not shown, and a hidden button does nothing.
    if (!navigatorButtonRect(button).isEmpty())
        moveKeyboard(d_->selection.navigationTarget(navigatorStep(button)), Qt::NoModifier);
}

// Gestures from pointer, keys, look-up and navigator end here, where the outcome computed by
// ThumbnailSelection takes effect. The signal goes out last, so a receiver finds the scrolling and
// zooming already carried out.
void ThumbnailList::followGesture(const ThumbnailSelection::Outcome& outcome)
{
    if (outcome.scrollTo >= 0)
        scrollIntoView(outcome.scrollTo);
    // Flags of many entries may have changed, and the navigator depends on the keyboard position.
    viewport()->update();
    footer_->update();
    if (outcome.zoom)
        zoom(currentIndex());
    announceCurrent();
    if (outcome.itemSelect >= 0)
        emit itemSelect(outcome.itemSelect);
}

// The distance in entries a key moves, or 0 if it is no navigation key. With four entries per
// line, Down gives 4 in a list that scrolls vertically. In a sideways list the lines are columns,
// so Down gives 1 and Right gives 4.
int ThumbnailList::stepForKey(int key) const
{
    const int line = d_->geometry.perLine;
    switch (key) {
    case Qt::Key_Up:
        return d_->geometry.sideways ? -1 : -line;
    case Qt::Key_Down:
        return d_->geometry.sideways ? 1 : line;
    case Qt::Key_Left:
        return d_->geometry.sideways ? -line : -1;
    case Qt::Key_Right:
        return d_->geometry.sideways ? line : 1;
    case Qt::Key_PageUp:
        return -entriesPerPage();
    case Qt::Key_PageDown:
        return entriesPerPage();
    default:
        return 0;
    }
}

void ThumbnailList::moveKeyboard(int target, Qt::KeyboardModifiers modifiers)
{
    followGesture(d_->selection.moveKeyboard(target, modifiers));
}

void ThumbnailList::pressSpace(Qt::KeyboardModifiers modifiers)
{
    followGesture(d_->selection.space(modifiers));
}

void ThumbnailList::keyPressEvent(QKeyEvent* event)
{
    // Any key press keeps the look-up text a while longer.
    if (lookUpTimer_.isActive())
        lookUpTimer_.start();
    const int key = event->key();
    // While an entry is enlarged, other keys are swallowed, so the hidden list cannot be moved
    // unseen.
    if (isZoomed()) {
        if (key == Qt::Key_Space || key == Qt::Key_Escape)
            unzoom();
        return;
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        // An empty list yields -1, which the selection refuses as a target.
        moveKeyboard(d_->entries.empty() ? -1 : key == Qt::Key_Home ? 0 : count() - 1, event->modifiers());
        return;
    }
    if (const int step = stepForKey(key); step != 0) {
        moveKeyboard(d_->selection.navigationTarget(step), event->modifiers());
        return;
    }
    if (key == Qt::Key_Space) {
        pressSpace(event->modifiers());
        return;
    }
    if (key == Qt::Key_Backspace) {
        d_->selection.eraseLookUpCharacter();
        return;
    }
    const QString text = event->text();
    // Combinations with Control, Alt or Meta are not typing; they reach ignore() below and stay
    // available to the parent widget. Shift is allowed, as capitals need it.
    const bool typed = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && text.size() == 1 && ThumbnailSelection::isLookUpCharacter(text[0])) {
        lookUp(text[0]);
        return;
    }
    event->ignore();
}

void ThumbnailList::keyReleaseEvent(QKeyEvent* event)
{
    // A key held down produces repeated releases; keyUp is emitted just for the real one.
    if (event->isAutoRepeat())
        return;
    int key = event->key();
    emit keyUp(key, event->modifiers());
}

void ThumbnailList::lookUp(QChar typed)
{
    const ThumbnailSelection::Outcome outcome =
        d_->selection.lookUp(typed, [this](int index) { return d_->entries[std::size_t(index)].caption; });
    // The selection empties its text when no caption matches, and then there is nothing left to
    // expire. Otherwise each typed character starts the waiting time anew.
    if (d_->selection.lookUpText().isEmpty())
        lookUpTimer_.stop();
    else
        lookUpTimer_.start();
    followGesture(outcome);
}

void ThumbnailList::setHovered(int index)
{
    // Moves within one entry end here without a repaint; a real change repaints just the entry
    // left and the entry reached.
    if (index == hoveredIndex_)
        return;
    const int previous = std::exchange(hoveredIndex_, index);
    updateEntry(previous);
    updateEntry(index);
}

void ThumbnailList::showPopup(QPoint globalPosition)
{
    if (popupMenu_)
        popupMenu_->popup(globalPosition);
}

// The place of a button in list coordinates, empty when it would lead nowhere. At entry 0 the
// previous target is clamped to 0, equal to the base, so both backward buttons vanish. Without a
// base the target is 0 against -1, so a non-empty list shows all four. Painting, hit testing and
// pressNavigator rely on this one answer.
QRect ThumbnailList::navigatorButtonRect(NavigatorButton button) const
{
    const int target = d_->selection.navigationTarget(navigatorStep(button));
    if (target < 0 || target == d_->selection.keyboardBase())
        return {};
    const int left = navigatorLeft() + int(button) * (kNavigatorButtonSize + kNavigatorGap);
    const int top = height() - kFooterHeight + (kFooterHeight - kNavigatorButtonSize) / 2;
    return {left, top, kNavigatorButtonSize, kNavigatorButtonSize};
}

int ThumbnailList::navigatorLeft() const
{
    // The last gap is given back, leaving four buttons and three gaps before the margin. For a
    // button size of 20 and a width of 300 this is 300 - 8 - 96 + 4 = 200; the fourth button then
    // ends at 292.
    return width() - kNavigatorMargin - 4 * (kNavigatorButtonSize + kNavigatorGap) + kNavigatorGap;
}

int ThumbnailList::navigatorAt(QPoint listPosition) const
{
    for (int button = 0; button < 4; ++button)
        if (navigatorButtonRect(NavigatorButton(button)).contains(listPosition))
            return button;
    return -1;
}

int ThumbnailList::navigatorStep(NavigatorButton button) const
{
    switch (button) {
    case NavigatorButton::PreviousPage:
        return -entriesPerPage();
    case NavigatorButton::PreviousEntry:
        return -1;
    case NavigatorButton::NextEntry:
        return 1;
    case NavigatorButton::NextPage:
        return entriesPerPage();
    }
    return 0;
}

void ThumbnailList::zoom(int index)
{
    // An entry not yet decoded, or one whose decoding failed, cannot be enlarged.
    if (!isDecoded(index) || isUpdating())
        return;
    zoomIndex_ = index;
    const QImage* thumbnail = d_->thumbnails.object(index);
    // The small thumbnail serves as a preview until the urgent job delivers. The cache may already
    // have dropped it, and then the view starts with the caption alone. Copying the image keeps it
    // usable after the cache evicts its own.
    d_->zoomImage = thumbnail ? *thumbnail : QImage();
    zoomView_->setGeometry(rect());
    zoomView_->raise();
    zoomView_->show();
    zoomView_->update();
    const qreal ratio = zoomView_->devicePixelRatioF();
    // The size is asked for in device pixels: a list of 400 by 300 at ratio 1.5 requests 600 by
    // 450.
    decoder_->addUrgentJob({generation_, index, nativePath(index), size() * ratio, true, autoOrient_, ratio});
}

void ThumbnailList::unzoom()
{
    if (!isZoomed())
        return;
    zoomIndex_ = -1;
    d_->zoomImage = QImage();
    zoomView_->hide();
}
