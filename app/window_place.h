#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QTimer>
#include <functional>
#include <optional>

class QWidget;

// The window's place as the settings hold it: the bounds of the outer frame, and the state.
// Qt sizes a window by its client area and knows the frame's share only once the window manager
// has framed the window, which may be after the settings are restored; bounds asked for before
// then are applied as soon as the frame is known, so that the stored frame comes back as the
// frame. With no window manager (or one that draws no frame) the frame is the client area.
class WindowPlace : public QObject {
public:
    // How far the frame reaches beyond the client area; nothing while it is not known.
    using FrameMargins = std::function<std::optional<QMargins>()>;
    // How long to wait for a window manager to frame the window before taking frame = client.
    static constexpr int kFrameWaitMilliseconds = 1000;

    explicit WindowPlace(QWidget& window);

    // Puts the outer frame at `outer`, then gives the window `state` (maximised bounds are
    // given first, as the window has them when it is later restored to normal).
    void restore(const QRect& outer, Qt::WindowStates state);
    bool isWaitingForFrame() const { return pending_.has_value(); }

    // The frame's bounds and the state now, or those asked for while waiting for the frame.
    QRect outerBounds() const;
    Qt::WindowStates state() const;
    // The client width that `outer` leaves, with the frame as far as it is known.
    int clientWidthOf(const QRect& outer) const;

    // Tests stand in for a window manager that frames the window late.
    void setFrameMarginsForTesting(FrameMargins margins) { frameMargins_ = std::move(margins); }
    void frameChangedForTesting() { applyIfFrameKnown(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Request {
        QRect outer;
        Qt::WindowStates state;
    };

    std::optional<QMargins> windowFrameMargins() const;
    std::optional<QMargins> knownFrame() const;
    void applyIfFrameKnown();
    void apply(const QMargins& frame);
    void place(const Request& request, const QMargins& frame);

    QWidget& window_;
    FrameMargins frameMargins_;
    std::optional<Request> pending_;
    QTimer frameWait_;
};
