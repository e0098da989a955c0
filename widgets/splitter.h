#pragma once

#include <QPointer>
#include <QWidget>

// A thin bar with a dotted grip standing right of a panel whose width it controls: dragging
// the bar gives the panel a new fixed width, so that the surrounding layout follows it.
class Splitter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumSize = 30;   // the least either side is squeezed to by a drag

    explicit Splitter(QWidget* parent = nullptr);

    void setControlled(QWidget* panel);
    QWidget* controlled() const { return controlled_; }

signals:
    void moved(int controlledWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int widthForDrag(int globalX) const;

    QPointer<QWidget> controlled_;
    int dragStartX_ = 0;
    int dragStartWidth_ = 0;
    bool dragging_ = false;
};
