#pragma once

#include <QLabel>

// A one-line label that keeps its whole text but draws it shortened in the middle when it does
// not fit its width, so that it never draws beyond its own place. Clicks pass through it to
// whatever lies below. No Q_OBJECT on purpose: to the rest of the program it is a QLabel.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
