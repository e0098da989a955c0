#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "thumbnails/thumbnail_selection.h"

class QMenu;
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
    // The look-up text empties after this long without a key press: long enough to type a
    // name's first letters at an ordinary pace.
    static constexpr int kLookUpTimeoutMs = 1500;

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

    int count() const;
    // The entry's path as text, for showing.
    QString path(int index) const;
    // The entry's exact path, also for a name that is not valid UTF-8: what files are opened,
    // converted and deleted by.
    std::filesystem::path nativePath(int index) const;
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

    // Whether JPEG thumbnails, the enlarged view and pixel sizes follow the EXIF orientation tag
    // (off: the pixels as stored). A change decodes every entry again.
    bool autoOrient() const { return autoOrient_; }
    void setAutoOrient(bool on);

    int currentIndex() const;
    // Nothing when unchanged; otherwise the old entry loses its flag, the new one gets it and
    // is scrolled into view. Never raises itemSelect.
    void setCurrentIndex(int index);
    // Where the arrow, page and navigator keys stand; -1 before they were first used.
    int keyboardIndex() const;
    // The flags, current entry and keyboard position, and the rule of files to act on.
    const ThumbnailSelection& selection() const;

    // At most one of the two counts is nonzero; setting one to a new value zeroes the other.
    int rowCount() const { return rowCount_; }
    void setRowCount(int rows);
    int columnCount() const { return columnCount_; }
    void setColumnCount(int columns);

    int colourScheme() const { return scheme_; }
    void setColourScheme(int index);   // an index outside the seven schemes changes nothing

    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const;
    void takeFocus();

    bool isZoomed() const { return zoomIndex_ >= 0; }
    QString lookupText() const;

    // Where an entry is drawn, in viewport coordinates (it may lie outside the viewport).
    QRect entryRect(int index) const;
    // A navigator button in list coordinates; empty while the button cannot act.
    QRect navigatorButtonRect(NavigatorButton button) const;
    // Where the navigator's first button stands, shown or not, in list coordinates: controls
    // placed on the footer band end before it.
    int navigatorLeft() const;
    // The navigator button's hint, which is also its name for screen readers.
    static QString navigatorHint(NavigatorButton button);
    // What a click on the entry does, for automation and screen readers: the selection follows
    // the modifiers as for the pointer, and itemSelect is raised.
    void clickEntry(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // What a click on the navigator button does; nothing while the button cannot act.
    void pressNavigator(NavigatorButton button);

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
    friend class ThumbnailListAccessible;

    // thumbnail_list_accessible.cpp: the list as screen readers see it, installed with the
    // first list; tells them which entry is current now, and that the entries changed.
    static void installAccessibleFactory();
    void announceCurrent();
    void announceEntries();

    // Defined in thumbnail_list_parts.h, which only the list's own sources include.
    enum class DecodeState : unsigned char;
    struct Entry;
    struct Geometry;
    struct Press;
    struct Parts;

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
    void prepareBanner();

    // thumbnail_list_input.cpp: gestures
    void pointerPress(QPoint viewportPosition, QPoint listPosition, Qt::MouseButton button,
                      Qt::KeyboardModifiers modifiers);
    void pointerMove(QPoint viewportPosition, Qt::MouseButtons buttons);
    void pointerRelease(QPoint viewportPosition, QPoint listPosition, Qt::MouseButton button);
    void clickAt(QPoint viewportPosition, Qt::KeyboardModifiers modifiers);
    int stepForKey(int key) const;
    void moveKeyboard(int target, Qt::KeyboardModifiers modifiers);
    void pressSpace(Qt::KeyboardModifiers modifiers);
    void lookUp(QChar typed);
    // Carries out what a selection gesture asks: repaint, scroll, enlarge, item-select event.
    void followGesture(const ThumbnailSelection::Outcome& outcome);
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

    std::unique_ptr<Parts> d_;
    quint64 generation_ = 0;
    bool autoOrient_ = false;
    int updateDepth_ = 0;
    int pendingScrollTarget_ = -1;

    int hoveredIndex_ = -1;
    int rowCount_ = 3;
    int columnCount_ = 0;
    int scheme_;
    bool ignoreNextDoubleClick_ = false;
    QTimer lookUpTimer_;
    QTimer decodeTimer_;

    int zoomIndex_ = -1;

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
