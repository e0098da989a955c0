#pragma once

#include <QColor>
#include <QWidget>

// Colour numbers as the program stores them: blue * 65536 + green * 256 + red.
inline QColor colorFromNumber(qint32 number)
{
    return QColor(number & 0xFF, (number >> 8) & 0xFF, (number >> 16) & 0xFF);
}

inline qint32 numberFromColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

// A plain panel: a filled rectangle with an optional one-pixel raised bevel and a centred
// caption. Its colour and the caption's colour are its own properties (a panel can serve as a
// colour swatch); a click on it is reported.
class Panel : public QWidget {
    Q_OBJECT
public:
    enum class Bevel { None, Raised };

    explicit Panel(QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    QString caption() const { return caption_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setFontColor(const QColor& color);
    QColor fontColor() const { return fontColor_; }
    // A raised bevel takes one pixel on every side from the room left for a layout.
    void setBevel(Bevel bevel);
    Bevel bevel() const { return bevel_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString caption_;
    QColor color_;
    QColor fontColor_;
    Bevel bevel_ = Bevel::Raised;
    bool pressed_ = false;
};
