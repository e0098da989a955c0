#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A number field with up/down buttons that keeps the typed text as it stands: a number outside
// the range stays as typed until the field loses focus, and a text that is no whole number
// reads as the minimum. `changed` follows the shown text, so it fires for typing, stepping,
// clamping on focus loss and setValue alike, and never when the text stays the same.
class SpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setIncrement(int increment);
    int increment() const { return increment_; }
    void setMaxLength(int characters);
    int maxLength() const;

    // The shown text read as a whole number; the minimum when it is not one. Not clamped.
    int value() const;
    // Shows the value brought into the range.
    void setValue(int value);
    QString text() const;

    // Adds `steps` increments to the value and keeps the result within the range.
    void stepBy(int steps);

    QLineEdit* lineEdit() const { return edit_; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int clamped(int value) const;
    void clampOnFocusLoss();
    QToolButton* makeArrowButton(Qt::ArrowType arrow, int steps);

    QLineEdit* edit_;
    int minimum_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
};
