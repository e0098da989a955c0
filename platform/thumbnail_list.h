#pragma once

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class QScrollBar;
class ThumbnailDecoder;

// The thumbnail list: a scroll area that paints captioned thumbnails between an 80-pixel
// header band and a 40-pixel footer band. Controls may be placed on the bands as children;
// they stay above the bands. A scroll bar in the scrolling direction stands between the bands
// while the entries do not fit. Thumbnails are decoded in the background for the entries in
// view only. All members are for the user-interface thread.
class ThumbnailList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 80;
    static constexpr int kFooterHeight = 40;
    static constexpr int kMaxEntrySize = 200;
    static constexpr int kCaptionHeight = 15;
    static constexpr int kSelectedBorderWidth = 7;
    static constexpr int kNavigatorButtonSize = 30;
    static constexpr int kSpacing = 6;
    // Ticks of the 1 ms look-up timer without a key press that empty the look-up text.
    static constexpr int kLookupTicks = 100;

    enum class NavigatorButton { PreviousPage, PreviousEntry, NextEntry, NextPage };

    explicit ThumbnailList(QWidget* parent = nullptr);
    ~ThumbnailList() override;

    // Between the outermost begin and end the list neither lays itself out nor decodes.
    // beginUpdate stops the decoder and waits for it, letting pending messages run.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return updateDepth_ > 0; }

    // Removes every entry and scrolls back to the start; the current index stays as it is.
    void clear();
    // Appends one entry per file matching the wildcard after the last path separator; the
    // entry's path is the folder part followed by the file name.
    void addMatchingFiles(const QString& folderAndPattern);

    int count() const { return int(entries_.size()); }
    QString path(int index) const;
    QString caption(int index) const;
    Qt::Alignment captionAlignment(int index) const;
    void setCaption(int index, const QString& text, Qt::Alignment alignment);

    bool isSelected(int index) const;
    void setSelected(int index, bool selected);
    int selectedCount() const;
    void selectAll();

    // The image's full pixel size, 0 x 0 until the decoder has read it.
    QSize pixelSize(int index) const;
    // True once the decoder produced a thumbnail for the entry.
    bool isDecoded(int index) const;

    int currentIndex() const { return currentIndex_; }
    // Nothing when unchanged; otherwise the old entry loses its flag, the new one gets it and
    // is scrolled into view. Never raises itemSelect.
    void setCurrentIndex(int index);
    // Where the arrow, page and navigator keys stand; -1 before they were first used.
    int keyboardIndex() const { return keyboardIndex_; }

    // At most one of the two counts is nonzero; setting one to a new value zeroes the other.
    int rowCount() const { return rowCount_; }
    void setRowCount(int rows);
    int columnCount() const { return columnCount_; }
    void setColumnCount(int columns);

    int colourScheme() const { return scheme_; }
    void setColourScheme(int index);   // an index outside the seven schemes changes nothing

    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return popupMenu_; }
    void takeFocus();

    bool isZoomed() const { return zoomIndex_ >= 0; }
    QString lookupText() const { return lookupText_; }

    // Where an entry is drawn, in viewport coordinates (it may lie outside the viewport).
    QRect entryRect(int index) const;
    // A navigator button in list coordinates; empty while the button cannot act.
    QRect navigatorButtonRect(NavigatorButton button) const;
    // The scroll bar shown in the present scrolling direction: at the right edge between the
    // bands for columns, along the bottom of the entries above the footer band for rows.
    // Hidden while every entry fits.
    QScrollBar* shownScrollBar() const;

signals:
    // A user gesture made or confirmed the current entry.
    void itemSelect(int index);
    // A key was released while the list had the focus. The handler may change the key.
    void keyUp(int& key, Qt::KeyboardModifiers modifiers);
    // The decoder delivered the entry's thumbnail and pixel size.
    void entryDecoded(int index);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class DecodeState : unsigned char { Pending, Decoded, Failed };

    struct Entry {
        QString path;
        QString caption;
        Qt::Alignment captionAlignment = Qt::AlignHCenter | Qt::AlignTop;
        QSize pixelSize{0, 0};
        bool selected = false;
        DecodeState state = DecodeState::Pending;
    };

    // The arithmetic of the present layout; entries run along `perLine` slots across the
    // scrolling direction, then on in the next line.
    struct Geometry {
        bool sideways = false;   // rows: lines are columns and the list scrolls sideways
        int perLine = 1;
        int side = kMaxEntrySize;
        int cell() const { return side + kSpacing; }
    };

    struct Press {
        bool active = false;
        bool dragging = false;
        QPoint position;   // viewport coordinates
        int scrollStart = 0;
        Qt::KeyboardModifiers modifiers;
        int navigator = -1;   // a NavigatorButton pressed, or -1
    };

    // thumbnail_list.cpp: entries, layout, decoding
    bool isValid(int index) const { return index >= 0 && index < count(); }
    Geometry layoutFor(QSize view) const;
    int contentExtent(const Geometry& geometry) const;
    void relayout();
    void showScrollBar(bool sideways, bool needed);
    int scrollBarThickness() const;
    void mirrorScrollBar(QScrollBar* model, QScrollBar* shown);
    void repaintAll();
    void updateEntry(int index);
    void scrollIntoView(int index);
    QScrollBar* scrollBar() const;
    int scrollOffset() const;
    int viewExtent() const;
    int indexAt(QPoint viewportPosition) const;
    std::pair<int, int> visibleRange() const;
    int entriesPerPage() const;
    void scheduleDecoding();
    void submitVisibleJobs();
    void onThumbnailReady(quint64 generation, int index, bool zoom, const QImage& image, QSize fullSize);
    void placeBands();

    // thumbnail_list_input.cpp: gestures
    void pointerPress(QPoint viewportPosition, QPoint listPosition, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers);
    void pointerMove(QPoint viewportPosition, Qt::MouseButtons buttons);
    void pointerRelease(QPoint viewportPosition, QPoint listPosition, Qt::MouseButton button);
    void clickAt(QPoint viewportPosition, Qt::KeyboardModifiers modifiers);
    void selectOnly(int index);
    void selectRange(int from, int to);
    void clearAllFlags();
    int keyboardBase() const;
    int navigationTarget(int step) const;
    int stepForKey(int key) const;
    void moveKeyboard(int target, Qt::KeyboardModifiers modifiers);
    void pressSpace(Qt::KeyboardModifiers modifiers);
    void lookUp(const QString& text);
    void tickLookup();
    void setHovered(int index);
    void showPopup(QPoint globalPosition);
    int navigatorAt(QPoint listPosition) const;
    int navigatorStep(NavigatorButton button) const;
    void zoom(int index);
    void unzoom();
    bool bandEvent(QWidget* band, QEvent* event);
    bool zoomViewEvent(QEvent* event);

    // thumbnail_list_paint.cpp: drawing
    void paintEntry(QPainter& painter, int index, const QRect& rect) const;
    void paintPlaceholder(QPainter& painter, const QRect& area, bool failed) const;
    void paintHeader(QPainter& painter) const;
    void paintFooter(QPainter& painter) const;
    void paintNavigatorButton(QPainter& painter, NavigatorButton button) const;
    void paintZoom(QPainter& painter) const;

    std::vector<Entry> entries_;
    QCache<int, QImage> thumbnails_;
    quint64 generation_ = 0;
    int updateDepth_ = 0;
    int pendingScrollTarget_ = -1;

    int currentIndex_ = 0;
    int keyboardIndex_ = -1;
    int hoveredIndex_ = -1;
    int rowCount_ = 3;
    int columnCount_ = 0;
    int scheme_;
    Geometry geometry_;
    Press press_;
    bool ignoreNextDoubleClick_ = false;

    QString lookupText_;
    int lookupIdleTicks_ = 0;
    QTimer lookupTimer_;
    QTimer decodeTimer_;

    int zoomIndex_ = -1;
    QImage zoomImage_;

    QPointer<QMenu> popupMenu_;
    QWidget* header_;
    QWidget* footer_;
    QWidget* zoomView_;
    // The scroll area's own bars span the whole widget and would cover the footer's controls,
    // so they stay hidden and hold the offset; these follow them between the bands.
    QScrollBar* shownVerticalBar_;
    QScrollBar* shownHorizontalBar_;
    QPixmap banner_;
    QFont captionFont_;
    QFont bandFont_;
    std::unique_ptr<ThumbnailDecoder> decoder_;
};
