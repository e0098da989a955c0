/*
 * Joins a line edit and two arrow buttons into a number field that keeps its value only as the
 * edit's text: value() parses that text when asked, and setValue() writes a clamped number back
 * into it. The buttons and the Up and Down keys meet in stepBy(). An event filter on the edit
 * catches those keys and the loss of focus, which brings an outlying number into the range.
 */
#include "widgets/spin_edit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
constexpr int kButtonWidth = 16;
}

SpinEdit::SpinEdit(QWidget* parent)
    : QWidget(parent)
    , edit_(new QLineEdit(this))
{
    // Signs are allowed anywhere while typing, as a whole-number field does; a text that does
    // not parse simply reads as the minimum.
    edit_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+-]*")), edit_));
    edit_->installEventFilter(this);
    connect(edit_, &QLineEdit::textChanged, this, &SpinEdit::changed);

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(0);
    buttons->addWidget(makeArrowButton(Qt::UpArrow, 1));
    buttons->addWidget(makeArrowButton(Qt::DownArrow, -1));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(edit_);
    row->addLayout(buttons);

    setFocusProxy(edit_);
    setFocusPolicy(Qt::StrongFocus);
    edit_->setText(QString::number(minimum_));
}

QToolButton* SpinEdit::makeArrowButton(Qt::ArrowType arrow, int steps)
{
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    // Arrows have no caption; a screen reader reads these instead.
    button->setAccessibleName(arrow == Qt::UpArrow ? QStringLiteral("增加") : QStringLiteral("減少"));
    button->setAutoRepeat(true);
    // A click on an arrow leaves the focus where it was, so the clamping on focus loss does not
    // run between steps.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(kButtonWidth);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(button, &QToolButton::clicked, this, [this, steps] { stepBy(steps); });
    return button;
}

void SpinEdit::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // std::clamp needs an upper bound not below the lower one, so setRange(5, 2) gives 5 to 5. The
    // shown text is left alone.
    maximum_ = std::max(minimum, maximum);
}

void SpinEdit::setIncrement(int increment)
{
    increment_ = increment;
}

void SpinEdit::setMaxLength(int characters)
{
    edit_->setMaxLength(characters);
}

int SpinEdit::maxLength() const
{
    return edit_->maxLength();
}

int SpinEdit::value() const
{
    bool isNumber = false;
    // The conversion also fails on an empty text, on "5-3" and on a number too large for int.
    const int number = edit_->text().toInt(&isNumber);
    return isNumber ? number : minimum_;
}

void SpinEdit::setValue(int value)
{
    edit_->setText(QString::number(clamped(value)));
}

QString SpinEdit::text() const
{
    return edit_->text();
}

void SpinEdit::stepBy(int steps)
{
    // Widened so that stepping from a typed extreme cannot overflow before clamping.
    const qint64 target = qint64(value()) + qint64(steps) * increment_;
    // With a range of 0 to 100 and an increment of 1, a typed 250 stepped down aims at 249 and
    // lands on 100.
    setValue(int(std::clamp<qint64>(target, minimum_, maximum_)));
}

int SpinEdit::clamped(int value) const
{
    return std::clamp(value, minimum_, maximum_);
}

void SpinEdit::clampOnFocusLoss()
{
    // A text that is no number reads as the minimum, which is in range, so it stays as typed; 250
    // with a maximum of 100 becomes 100.
    if (clamped(value()) != value())
        setValue(value());
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::FocusOut) {
            clampOnFocusLoss();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                stepBy(key == Qt::Key_Up ? 1 : -1);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
