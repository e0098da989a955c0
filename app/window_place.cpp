#include "app/window_place.h"

#include <QEvent>
#include <QWidget>

namespace {

constexpr Qt::WindowStates kPlacementStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

} // namespace

WindowPlace::WindowPlace(QWidget& window)
    : QObject(&window)
    , window_(window)
    , frameMargins_([this] { return windowFrameMargins(); })
{
    frameWait_.setSingleShot(true);
    frameWait_.setInterval(kFrameWaitMilliseconds);
    connect(&frameWait_, &QTimer::timeout, this, [this] {
        if (pending_)
            apply(knownFrame().value_or(QMargins()));
    });
    window_.installEventFilter(this);
}

std::optional<QMargins> WindowPlace::windowFrameMargins() const
{
    const QRect frame = window_.frameGeometry();
    const QRect client = window_.geometry();
    if (frame == client)
        return std::nullopt;
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void WindowPlace::restore(const QRect& outer, Qt::WindowStates state)
{
    pending_ = Request{outer, state};
    applyIfFrameKnown();
    if (!pending_)
        return;
    frameWait_.start();
    // Until the frame is known the window stands at its place with the stored bounds as its
    // client area, so it never shows anywhere else; once framed it only loses the frame's share.
    place(*pending_, QMargins());
}

std::optional<QMargins> WindowPlace::knownFrame() const
{
    // While the window manager reparents the window, X11 can report for a moment a 1x1 frame at
    // the origin: margins that would grow the window by its own size. A frame lies around the
    // client area or is not known yet.
    const std::optional<QMargins> frame = frameMargins_();
    if (frame && (frame->left() < 0 || frame->top() < 0 || frame->right() < 0 || frame->bottom() < 0))
        return std::nullopt;
    return frame;
}

void WindowPlace::applyIfFrameKnown()
{
    if (!pending_)
        return;
    if (const std::optional<QMargins> frame = knownFrame())
        apply(*frame);
}

void WindowPlace::apply(const QMargins& frame)
{
    const Request request = *std::exchange(pending_, std::nullopt);
    frameWait_.stop();
    place(request, frame);
}

void WindowPlace::place(const Request& request, const QMargins& frame)
{
    window_.resize(request.outer.size().shrunkBy(frame));
    // A window's position is its frame's position.
    window_.move(request.outer.topLeft());
    window_.setWindowState((window_.windowState() & ~kPlacementStates) | (request.state & kPlacementStates));
}

bool WindowPlace::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager's framing reaches the window as a move or a resize.
    if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        applyIfFrameKnown();
    return QObject::eventFilter(watched, event);
}

QRect WindowPlace::outerBounds() const
{
    return pending_ ? pending_->outer : window_.frameGeometry();
}

Qt::WindowStates WindowPlace::state() const
{
    return pending_ ? pending_->state : window_.windowState();
}

int WindowPlace::clientWidthOf(const QRect& outer) const
{
    const QMargins frame = knownFrame().value_or(QMargins());
    return outer.width() - frame.left() - frame.right();
}
