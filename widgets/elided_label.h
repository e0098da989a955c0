#pragma once

#include <QLabel>

// A one-line label that keeps its whole text but draws it shortened in the middle when it does
// not fit its width, so that it never draws beyond its own place; its tooltip is the whole
// text. By default the pointer passes through it to whatever lies below, and so then does the
// tooltip. No Q_OBJECT on purpose: to the rest of the program it is a QLabel.
class ElidedLabel : public QLabel {
public:
    enum class Clicks { PassThrough, Taken };
    explicit ElidedLabel(QWidget* parent = nullptr, Clicks clicks = Clicks::PassThrough);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
