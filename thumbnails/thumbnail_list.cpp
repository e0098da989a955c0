/*
 * Lays out a folder's pictures as a scrolling grid of square entries and has their thumbnails
 * decoded in the background. Entries, selection, cached thumbnails and geometry live in d_, and
 * positions are computed from the geometry and the scroll value. Layout changes and scrolling
 * start a timer; it submits the visible entries to the decoder, whose results come back to
 * onThumbnailReady and repaint their entry. generation_ goes up when earlier results become stale,
 * so late ones are dropped. Between beginUpdate and the matching endUpdate, layout, painting and
 * decoding are held back and then done once.
 */
#include "thumbnails/thumbnail_list.h"
#include "thumbnails/thumbnail_list_parts.h"

#include "system/file_listing.h"
#include "system/native_path.h"
#include "thumbnails/thumbnail_banner.h"
#include "thumbnails/thumbnail_decoder.h"
#include "thumbnails/thumbnail_schemes.h"

#include <QMenu>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace {

// Scaled thumbnails kept in memory, in kilobytes: a few hundred screens' worth at most, so
// that scrolling back is instant while 10,000 entries stay far below the memory budget.
constexpr int kThumbnailCacheKilobytes = 64 * 1024;
// Lower bound for an entry's side in layoutFor: a view too small for its rows or columns would
// otherwise give a zero or negative side.
constexpr int kMinEntrySize = 24;
// In layout pixels; prepareBanner multiplies it by the screen's pixel ratio.
constexpr int kBannerShownWidth = 150;

qsizetype separatorEnd(const QString& folderAndPattern)
{
    qsizetype end = folderAndPattern.lastIndexOf(u'/') + 1;
#ifdef Q_OS_WIN
    // A drive prefix counts too: "C:*.jpg" splits after the colon, at 2.
    end = std::max({end, folderAndPattern.lastIndexOf(u'\\') + 1, folderAndPattern.lastIndexOf(u':') + 1});
#endif
    return end;
}

QFont fontWithFallback(const QStringList& families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

ThumbnailList::ThumbnailList(QWidget* parent)
    : QAbstractScrollArea(parent)
    , d_(std::make_unique<Parts>(kThumbnailCacheKilobytes))
    , scheme_(kDefaultThumbnailScheme)
    , header_(new QWidget(this))
    , footer_(new QWidget(this))
    , zoomView_(new QWidget(this))
    , shownVerticalBar_(new QScrollBar(Qt::Vertical, this))
    , shownHorizontalBar_(new QScrollBar(Qt::Horizontal, this))
    , captionFont_(fontWithFallback({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")}, 11))
    , bandFont_(fontWithFallback({QStringLiteral("微軟正黑體"), QStringLiteral("Microsoft JhengHei"),
                                  QStringLiteral("Noto Sans CJK TC")}, 15))
    , decoder_(std::make_unique<ThumbnailDecoder>())
{
    installAccessibleFactory();
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, kHeaderHeight, 0, kFooterHeight);
    // The built-in bars stay hidden and serve only as the scroll model. The bars the user sees are
    // children of the list, placed by placeBands and kept in step by mirrorScrollBar.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mirrorScrollBar(horizontalScrollBar(), shownHorizontalBar_);
    mirrorScrollBar(verticalScrollBar(), shownVerticalBar_);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    // Qt does not clear the background of such a widget, so its painting has to cover the whole
    // exposed area.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    for (QWidget* band : {header_, footer_, zoomView_}) {
        band->setFont(bandFont_);
        band->setAttribute(Qt::WA_OpaquePaintEvent);
        band->installEventFilter(this);
    }
    footer_->setMouseTracking(true);
    zoomView_->hide();

    lookUpTimer_.setSingleShot(true);
    lookUpTimer_.setInterval(kLookUpTimeoutMs);
    connect(&lookUpTimer_, &QTimer::timeout, this, [this] { d_->selection.clearLookUp(); });
    decodeTimer_.setSingleShot(true);
    // With no interval the timer fires once control is back in the event loop, so a burst of
    // scrolling and layout changes ends in one submission.
    decodeTimer_.setInterval(0);
    connect(&decodeTimer_, &QTimer::timeout, this, &ThumbnailList::submitVisibleJobs);
    // The decoder emits from its worker thread; queued, the slot runs in the list's own thread and
    // may touch entries and widgets without locks.
    connect(decoder_.get(), &ThumbnailDecoder::thumbnailReady, this, &ThumbnailList::onThumbnailReady,
            Qt::QueuedConnection);
    placeBands();
    relayout();
}

ThumbnailList::~ThumbnailList() = default;

// Calls nest, and only the outermost one stops decoding. The depth is raised before the wait
// because stopAndWait runs an event loop, in which timers and queued results can still reach the
// list.
void ThumbnailList::beginUpdate()
{
    if (updateDepth_++ == 0) {
        decodeTimer_.stop();
        decoder_->stopAndWait();
    }
}

// A call without a matching beginUpdate is ignored, and an inner one only lowers the depth: after
// two begins, the first end returns at depth 1 and the second does the work.
void ThumbnailList::endUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    // The layout comes first, since scrolling to the stored target needs the new geometry and
    // scroll range.
    relayout();
    if (pendingScrollTarget_ >= 0)
        scrollIntoView(std::exchange(pendingScrollTarget_, -1));
    repaintAll();
    scheduleDecoding();
    announceEntries();
}

void ThumbnailList::clear()
{
    unzoom();
    d_->entries.clear();
    d_->entries.shrink_to_fit();
    d_->thumbnails.clear();
    // Results already on their way carry the old number and are dropped; their index could
    // otherwise match a different file added later.
    ++generation_;
    d_->selection.clearEntries();
    hoveredIndex_ = -1;
    d_->press = Press{};
    lookUpTimer_.stop();
    pendingScrollTarget_ = -1;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    if (!isUpdating()) {
        relayout();
        repaintAll();
        announceEntries();
    }
}

// Appends the matches, so existing entries keep their indexes. Inside an update only the data
// changes, and endUpdate does the layout, painting and decoding.
void ThumbnailList::addMatchingFiles(const QString& folderAndPattern)
{
    const qsizetype split = separatorEnd(folderAndPattern);
    const QString folder = folderAndPattern.left(split);
    const std::filesystem::path nativeFolder = toNativePath(folder);
    // An empty folder is searched as ".", but the entries' paths get no prefix: "*.jpg" gives
    // "a.jpg", not "./a.jpg".
    const std::vector<ListedFile> files =
        listMatchingFiles(folder.isEmpty() ? std::filesystem::path(".") : nativeFolder, folderAndPattern.mid(split));
    d_->entries.reserve(d_->entries.size() + files.size());
    for (const ListedFile& file : files) {
        Entry entry;
        entry.path = folder + file.name;
        // Joined as text, as the shown path is: the folder part already ends in its separator.
        entry.nativePath = nativeFolder.native() + file.nativeName.native();
        d_->entries.push_back(std::move(entry));
    }
    // The selection keeps its own record of the entries and has to grow by the same number, or its
    // indexes would no longer fit d_->entries.
    d_->selection.appendEntries(int(files.size()));
    if (!isUpdating()) {
        relayout();
        repaintAll();
        scheduleDecoding();
        announceEntries();
    }
}

int ThumbnailList::count() const
{
    return int(d_->entries.size());
}

// An index outside the list gives an empty string, so callers may pass -1 from indexAt.
QString ThumbnailList::path(int index) const
{
    return isValid(index) ? d_->entries[std::size_t(index)].path : QString();
}

std::filesystem::path ThumbnailList::nativePath(int index) const
{
    return isValid(index) ? d_->entries[std::size_t(index)].nativePath : std::filesystem::path();
}

QString ThumbnailList::caption(int index) const
{
    return isValid(index) ? d_->entries[std::size_t(index)].caption : QString();
}

Qt::Alignment ThumbnailList::captionAlignment(int index) const
{
    return isValid(index) ? d_->entries[std::size_t(index)].captionAlignment : Qt::Alignment();
}

void ThumbnailList::setCaption(int index, const QString& text, Qt::Alignment alignment)
{
    if (!isValid(index))
        return;
    Entry& entry = d_->entries[std::size_t(index)];
    entry.caption = text;
    entry.captionAlignment = alignment;
    updateEntry(index);
}

bool ThumbnailList::isSelected(int index) const
{
    return d_->selection.isSelected(index);
}

void ThumbnailList::setSelected(int index, bool selected)
{
    if (d_->selection.setSelected(index, selected))
        updateEntry(index);
}

int ThumbnailList::selectedCount() const
{
    return d_->selection.selectedCount();
}

void ThumbnailList::selectAll()
{
    d_->selection.selectAll();
    repaintAll();
}

QSize ThumbnailList::pixelSize(int index) const
{
    return isValid(index) ? d_->entries[std::size_t(index)].pixelSize : QSize(0, 0);
}

// Tells that decoding once succeeded, not that the thumbnail is still in memory: the state stays
// Decoded when the cache drops the image, and submitVisibleJobs checks for that separately.
bool ThumbnailList::isDecoded(int index) const
{
    return isValid(index) && d_->entries[std::size_t(index)].state == DecodeState::Decoded;
}

int ThumbnailList::currentIndex() const
{
    return d_->selection.currentIndex();
}

void ThumbnailList::setCurrentIndex(int index)
{
    // Read before the change, because the entry that loses the mark needs repainting as well. It
    // may be -1, which updateEntry ignores.
    const int previous = d_->selection.currentIndex();
    const ThumbnailSelection::Outcome outcome = d_->selection.setCurrentIndex(index);
    updateEntry(previous);
    updateEntry(index);
    if (outcome.scrollTo >= 0)
        scrollIntoView(outcome.scrollTo);
    announceCurrent();
}

int ThumbnailList::keyboardIndex() const
{
    return d_->selection.keyboardIndex();
}

const ThumbnailSelection& ThumbnailList::selection() const
{
    return d_->selection;
}

QString ThumbnailList::lookupText() const
{
    return d_->selection.lookUpText();
}

// Rows and columns exclude each other: setting one clears the other. With both at 0, layoutFor
// fits the entry to the view's width. Asking for 0 rows while there are none returns early and so
// leaves a column layout alone.
void ThumbnailList::setRowCount(int rows)
{
    rows = std::max(0, rows);
    if (rows == rowCount_)
        return;
    rowCount_ = rows;
    columnCount_ = 0;
    relayout();
    repaintAll();
}

void ThumbnailList::setColumnCount(int columns)
{
    columns = std::max(0, columns);
    if (columns == columnCount_)
        return;
    columnCount_ = columns;
    rowCount_ = 0;
    relayout();
    repaintAll();
}

void ThumbnailList::setColourScheme(int index)
{
    if (index < 0 || index >= kThumbnailSchemeCount)
        return;
    scheme_ = index;
    repaintAll();
}

void ThumbnailList::setPopupMenu(QMenu* menu)
{
    popupMenu_ = menu;
}

QMenu* ThumbnailList::popupMenu() const
{
    return popupMenu_;
}

void ThumbnailList::takeFocus()
{
    setFocus(Qt::OtherFocusReason);
}

QRect ThumbnailList::entryRect(int index) const
{
    if (!isValid(index))
        return {};
    const int along = index / d_->geometry.perLine;
    const int across = index % d_->geometry.perLine;
    const int alongPos = kSpacing + along * d_->geometry.cell() - scrollOffset();
    const int acrossPos = kSpacing + across * d_->geometry.cell();
    return d_->geometry.sideways ? QRect(alongPos, acrossPos, d_->geometry.side, d_->geometry.side)
                              : QRect(acrossPos, alongPos, d_->geometry.side, d_->geometry.side);
}

// Entries share the fixed extent with a gap before, between and after them, hence one gap more
// than entries: two rows lose three gaps before the height is halved. A row layout scrolls
// sideways, the others downwards.
ThumbnailList::Geometry ThumbnailList::layoutFor(QSize view) const
{
    Geometry g;
    if (rowCount_ > 0) {
        g.sideways = true;
        g.perLine = rowCount_;
        g.side = (view.height() - (rowCount_ + 1) * kSpacing) / rowCount_;
    } else if (columnCount_ > 0) {
        g.perLine = columnCount_;
        g.side = (view.width() - (columnCount_ + 1) * kSpacing) / columnCount_;
    } else {
        g.side = view.width() - 2 * kSpacing;
    }
    g.side = std::clamp(g.side, kMinEntrySize, kMaxEntrySize);
    return g;
}

int ThumbnailList::contentExtent(const Geometry& geometry) const
{
    // Rounds up to whole lines: 7 entries at 3 per line give (7 + 2) / 3 = 3 lines. An empty list
    // gives 0 lines and leaves just the leading gap.
    const int lines = (count() + geometry.perLine - 1) / geometry.perLine;
    return kSpacing + lines * geometry.cell();
}

void ThumbnailList::relayout()
{
    if (isUpdating())
        return;
    // Whether the bar is needed is judged without it: judged with it, the entries of a row
    // layout shrink to the narrower view, may then fit, and the bar would come and go.
    const QRect contents = contentsRect();
    const QSize betweenBands(contents.width(), contents.height() - kHeaderHeight - kFooterHeight);
    const Geometry unbarred = layoutFor(betweenBands);
    const int room = unbarred.sideways ? betweenBands.width() : betweenBands.height();
    const bool needsBar = contentExtent(unbarred) > room;
    showScrollBar(unbarred.sideways, needsBar);
    // Has to follow showScrollBar, which changes the margins and with them the viewport's size.
    // scrollBar(), shownScrollBar() and viewExtent() below read this geometry to pick their
    // direction.
    d_->geometry = needsBar ? layoutFor(viewport()->size()) : unbarred;

    QScrollBar* active = scrollBar();
    QScrollBar* other = d_->geometry.sideways ? verticalScrollBar() : horizontalScrollBar();
    // An empty range brings the unused direction back to 0, so no old offset survives a switch
    // between rows and columns.
    other->setRange(0, 0);
    active->setRange(0, std::max(0, contentExtent(d_->geometry) - viewExtent()));
    // Both bars need the steps, because mirrorScrollBar passes on only range and value.
    for (QScrollBar* bar : {active, shownScrollBar()}) {
        bar->setPageStep(std::max(1, viewExtent()));
        bar->setSingleStep(d_->geometry.cell());
    }
    scheduleDecoding();
}

// Makes room for the visible bar in the viewport's margins, so it lies beside the entries and not
// over them: right for a vertical bar, above the footer for a horizontal one.
void ThumbnailList::showScrollBar(bool sideways, bool needed)
{
    const int thickness = scrollBarThickness();
    const QMargins margins(0, kHeaderHeight, needed && !sideways ? thickness : 0,
                           kFooterHeight + (needed && sideways ? thickness : 0));
    shownHorizontalBar_->setVisible(needed && sideways);
    shownVerticalBar_->setVisible(needed && !sideways);
    // New margins resize the viewport, which leads through resizeEvent back into relayout.
    // Skipping equal margins ends that round trip.
    if (viewportMargins() != margins)
        setViewportMargins(margins);
}

int ThumbnailList::scrollBarThickness() const
{
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, shownVerticalBar_);
}

void ThumbnailList::mirrorScrollBar(QScrollBar* model, QScrollBar* shown)
{
    // The keyboard stays with the list, and a right click on the bar opens the list's menu.
    shown->setFocusPolicy(Qt::NoFocus);
    shown->setContextMenuPolicy(Qt::NoContextMenu);
    shown->hide();
    // The range flows one way, from model to shown bar, while the value goes both ways. That does
    // not loop, since setValue with an unchanged value emits nothing.
    connect(model, &QScrollBar::rangeChanged, shown, &QScrollBar::setRange);
    connect(model, &QScrollBar::valueChanged, shown, &QScrollBar::setValue);
    connect(shown, &QScrollBar::valueChanged, model, &QScrollBar::setValue);
}

QScrollBar* ThumbnailList::shownScrollBar() const
{
    return d_->geometry.sideways ? shownHorizontalBar_ : shownVerticalBar_;
}

void ThumbnailList::repaintAll()
{
    viewport()->update();
    header_->update();
    footer_->update();
    if (isZoomed())
        zoomView_->update();
}

// Accepts an invalid index: its null rectangle intersects nothing, so no repaint follows.
void ThumbnailList::updateEntry(int index)
{
    if (isUpdating())
        return;
    const QRect rect = entryRect(index);
    if (rect.intersects(viewport()->rect()))
        viewport()->update(rect);
}

// During an update the geometry is out of date, so the target is only stored, the latest replacing
// any earlier one, and endUpdate scrolls to it.
void ThumbnailList::scrollIntoView(int index)
{
    if (isUpdating()) {
        pendingScrollTarget_ = index;
        return;
    }
    if (!isValid(index))
        return;
    const QRect rect = entryRect(index);
    const int start = d_->geometry.sideways ? rect.left() : rect.top();
    const int end = start + d_->geometry.side;
    QScrollBar* bar = scrollBar();
    // Moves no further than needed to show the entry with its gap: one starting 40 pixels before
    // the view scrolls back by 40 plus kSpacing, one ending 30 pixels past it scrolls on by 30
    // plus kSpacing.
    if (start < kSpacing)
        bar->setValue(bar->value() + start - kSpacing);
    else if (end > viewExtent() - kSpacing)
        bar->setValue(bar->value() + end - viewExtent() + kSpacing);
}

QScrollBar* ThumbnailList::scrollBar() const
{
    return d_->geometry.sideways ? horizontalScrollBar() : verticalScrollBar();
}

int ThumbnailList::scrollOffset() const
{
    return scrollBar()->value();
}

int ThumbnailList::viewExtent() const
{
    return d_->geometry.sideways ? viewport()->width() : viewport()->height();
}

// The inverse of entryRect: takes a viewport position and gives -1 for the gaps, the margins and
// the space after the last entry. Negative distances are ruled out first, because division and
// remainder round them towards zero.
int ThumbnailList::indexAt(QPoint position) const
{
    const int along = (d_->geometry.sideways ? position.x() : position.y()) + scrollOffset() - kSpacing;
    const int across = (d_->geometry.sideways ? position.y() : position.x()) - kSpacing;
    if (along < 0 || across < 0 || along % d_->geometry.cell() >= d_->geometry.side
        || across % d_->geometry.cell() >= d_->geometry.side)
        return -1;
    const int slot = across / d_->geometry.cell();
    // Entries limited to kMaxEntrySize can leave free space across the line; without this check a
    // point there would hit an entry of a later line.
    if (slot >= d_->geometry.perLine)
        return -1;
    const int index = (along / d_->geometry.cell()) * d_->geometry.perLine + slot;
    return isValid(index) ? index : -1;
}

// Both ends are inclusive, and an empty list gives {0, -1}, so a loop up to last does not run. The
// range may take in a line just outside the view, which submitVisibleJobs filters out by
// rectangle.
std::pair<int, int> ThumbnailList::visibleRange() const
{
    if (d_->entries.empty())
        return {0, -1};
    const int firstLine = std::max(0, (scrollOffset() - kSpacing) / d_->geometry.cell());
    const int lastLine = (scrollOffset() + viewExtent()) / d_->geometry.cell();
    return {std::min(count() - 1, firstLine * d_->geometry.perLine),
            std::min(count() - 1, (lastLine + 1) * d_->geometry.perLine - 1)};
}

int ThumbnailList::entriesPerPage() const
{
    // Counts whole lines only, but at least one, so a page step moves on even when the view is
    // smaller than an entry.
    return std::max(1, viewExtent() / d_->geometry.cell()) * d_->geometry.perLine;
}

void ThumbnailList::scheduleDecoding()
{
    if (!isUpdating())
        decodeTimer_.start();
}

// Hands the decoder the visible entries that lack a usable thumbnail, nearest to the centre first.
// The list replaces the waiting jobs, so it is sent even when empty: that drops work for entries
// scrolled out of view. Failed entries are not tried again.
void ThumbnailList::submitVisibleJobs()
{
    if (isUpdating())
        return;
    const auto [first, last] = visibleRange();
    const QPointF centre = QRectF(viewport()->rect()).center();
    const qreal ratio = viewport()->devicePixelRatioF();
    std::vector<std::pair<double, int>> wanted;
    for (int i = first; i <= last; ++i) {
        const Entry& entry = d_->entries[std::size_t(i)];
        const QRect rect = entryRect(i);
        const QImage* thumbnail = d_->thumbnails.object(i);
        // A thumbnail decoded for another screen's pixel ratio is decoded again for this one.
        const bool missing = entry.state == DecodeState::Pending
            || (entry.state == DecodeState::Decoded && (!thumbnail || thumbnail->devicePixelRatio() != ratio));
        if (missing && rect.intersects(viewport()->rect()))
            wanted.emplace_back(std::hypot(rect.center().x() - centre.x(), rect.center().y() - centre.y()), i);
    }
    // Pairs compare by distance first and by index on a tie.
    std::sort(wanted.begin(), wanted.end());
    std::vector<ThumbnailDecoder::Job> jobs;
    jobs.reserve(wanted.size());
    // The box is the largest entry size in device pixels, not the present side, so a different row
    // or column count needs no new decoding.
    for (const auto& [distance, index] : wanted)
        jobs.push_back({generation_, index, nativePath(index), QSize(kMaxEntrySize, kMaxEntrySize) * ratio, false,
                        autoOrient_, ratio});
    decoder_->setJobs(std::move(jobs));
}

void ThumbnailList::setAutoOrient(bool on)
{
    if (on == autoOrient_)
        return;
    autoOrient_ = on;
    // What was decoded the other way is stale, results on their way included.
    unzoom();
    ++generation_;
    d_->thumbnails.clear();
    for (Entry& entry : d_->entries) {
        entry.state = DecodeState::Pending;
        // Turning can swap the sides, 4000 x 3000 becoming 3000 x 4000, so the known size is
        // dropped until the new decode reports it.
        entry.pixelSize = QSize(0, 0);
    }
    if (!isUpdating()) {
        repaintAll();
        scheduleDecoding();
    }
}

void ThumbnailList::onThumbnailReady(quint64 generation, int index, bool zoom, const QImage& image, QSize fullSize)
{
    if (generation != generation_ || !isValid(index))
        return;
    if (zoom) {
        // The enlarged view may have moved to another entry meanwhile, and a failed enlargement
        // leaves the present image in place.
        if (index == zoomIndex_ && !image.isNull()) {
            d_->zoomImage = image;
            zoomView_->update();
        }
        return;
    }
    Entry& entry = d_->entries[std::size_t(index)];
    entry.pixelSize = fullSize;
    entry.state = image.isNull() ? DecodeState::Failed : DecodeState::Decoded;
    // The cost is in kilobytes, like the cache's limit: 100 x 100 pixels of 4 bytes count as 39.
    // The minimum of 1 keeps tiny images from counting as free. The cache owns the copy and may
    // delete it to make room.
    if (!image.isNull())
        d_->thumbnails.insert(index, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    updateEntry(index);
    // Comes last, so receivers find the entry's state and size already set.
    emit entryDecoded(index);
}

void ThumbnailList::prepareBanner()
{
    // Drawn from the full-size banner for the screen's pixel ratio: stretching a 1:1 one blurs it.
    const qreal ratio = header_->devicePixelRatioF();
    if (!banner_.isNull() && banner_.devicePixelRatio() == ratio)
        return;
    banner_ = QPixmap::fromImage(
        makeThumbnailBanner().scaledToWidth(qRound(kBannerShownWidth * ratio), Qt::SmoothTransformation));
    // Set after scaling, so that the pixmap keeps its layout width: at ratio 2 it holds 300 pixels
    // and is drawn 150 wide.
    banner_.setDevicePixelRatio(ratio);
}

// The visible bars take the strips that showScrollBar keeps free in the margins, while the
// enlarged view covers the whole list, bands included.
void ThumbnailList::placeBands()
{
    header_->setGeometry(0, 0, width(), kHeaderHeight);
    footer_->setGeometry(0, height() - kFooterHeight, width(), kFooterHeight);
    const int thickness = scrollBarThickness();
    shownVerticalBar_->setGeometry(width() - thickness, kHeaderHeight, thickness,
                                   height() - kHeaderHeight - kFooterHeight);
    shownHorizontalBar_->setGeometry(0, height() - kFooterHeight - thickness, width(), thickness);
    zoomView_->setGeometry(rect());
}

bool ThumbnailList::event(QEvent* event)
{
    if (event->type() == QEvent::ContextMenu) {
        // Reaches the list from its bands and from the window's controls placed on them.
        showPopup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    const bool handled = QAbstractScrollArea::event(event);
    // The list's own resize is caught here, because a scroll area's resizeEvent reports the
    // viewport's.
    if (event->type() == QEvent::Resize)
        placeBands();
    // The keyboard position is marked while the list has the focus.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        viewport()->update();
    return handled;
}

void ThumbnailList::resizeEvent(QResizeEvent*)
{
    relayout();
}

// Shifts no pixels: entry positions follow from the scroll value, so the viewport is painted anew
// and the entries that came into view are queued for decoding.
void ThumbnailList::scrollContentsBy(int, int)
{
    viewport()->update();
    scheduleDecoding();
}

void ThumbnailList::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        repaintAll();
}
