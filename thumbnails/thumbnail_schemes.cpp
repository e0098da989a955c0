/*
 * Holds the fixed colour tables of the list and hands them out by index. The palettes are built
 * once, at the first request, and later calls return references into the same array, so a caller
 * may keep a reference while the program runs. Each palette is given as a dozen colours, from
 * which the remaining fields are derived.
 */
#include "thumbnails/thumbnail_schemes.h"

#include <array>

namespace {

// fromRgb ignores the alpha bits, so the six-digit values come out opaque.
QColor rgb(unsigned value)
{
    return QColor::fromRgb(value);
}

// Office-style palettes: a light body, banded header and footer, a warm selection.
ThumbnailScheme make(const char* name, unsigned background, unsigned bandTop, unsigned bandBottom,
                     unsigned bandText, unsigned normalFill, unsigned normalBorder, unsigned hoverFill,
                     unsigned hoverBorder, unsigned selectedFill, unsigned selectedBorder,
                     unsigned navigator, unsigned arrow)
{
    ThumbnailScheme s;
    s.name = QString::fromLatin1(name);
    s.background = rgb(background);
    s.headerTop = rgb(bandTop);
    s.headerBottom = rgb(bandBottom);
    s.headerText = rgb(bandText);
    // The footer takes the header's two colours in reverse order, so its gradient mirrors the
    // header's.
    s.footerTop = rgb(bandBottom);
    s.footerBottom = rgb(bandTop);
    s.footerText = rgb(bandText);
    s.captionText = rgb(bandText);
    s.normalFill = rgb(normalFill);
    s.normalBorder = rgb(normalBorder);
    s.hoverFill = rgb(hoverFill);
    s.hoverBorder = rgb(hoverBorder);
    s.selectedFill = rgb(selectedFill);
    s.selectedBorder = rgb(selectedBorder);
    // The disabled greys are the same in every scheme and are not part of the table.
    s.disabledFill = rgb(0xeeeeee);
    s.disabledBorder = rgb(0xb0b0b0);
    s.navigatorFill = rgb(navigator);
    s.navigatorBorder = rgb(normalBorder);
    s.navigatorArrow = rgb(arrow);
    return s;
}

// The position of a row is its scheme index, so reordering rows changes what a stored index means.
// A row added here needs kThumbnailSchemeCount raised with it.
const std::array<ThumbnailScheme, kThumbnailSchemeCount>& schemes()
{
    static const std::array<ThumbnailScheme, kThumbnailSchemeCount> all = {
        make("Office 2003 Blue", 0xc3daf9, 0xddecfe, 0x81a9e2, 0x15428b, 0xf2f7fe, 0x6591cd,
             0xfff2c8, 0xffbd69, 0xffd58e, 0xf08b3c, 0xc5dbf7, 0x15428b),
        make("Office 2003 Silver", 0xe8e8f0, 0xf3f3f7, 0xbbbacf, 0x333366, 0xfafafc, 0x9c9bb3,
             0xfff2c8, 0xffbd69, 0xffd58e, 0xee9a47, 0xdadae4, 0x333366),
        make("Office 2003 Olive", 0xe4ebc8, 0xf4f7de, 0xb5c48f, 0x3d5a1e, 0xf8faee, 0x8fa267,
             0xfff2c8, 0xffbd69, 0xffd58e, 0xe8913f, 0xd7e0b2, 0x3d5a1e),
        make("Office 2003 Classic", 0xd4d0c8, 0xf0efea, 0xc0bcb2, 0x000000, 0xffffff, 0x808080,
             0xc1d2ee, 0x316ac5, 0xb6c9ea, 0x0a246a, 0xe0ded8, 0x000000),
        make("Office 2007 Luna", 0xd5e4f5, 0xe3efff, 0xafd2ff, 0x15428b, 0xffffff, 0x8db2e3,
             0xfff4d2, 0xffdb76, 0xffd08a, 0xff9e33, 0xcadef7, 0x15428b),
        make("Office 2007 Obsidian", 0x535353, 0x888888, 0x3b3b3b, 0xf0f0f0, 0x6b6b6b, 0x2f2f2f,
             0x8e8e6e, 0xffdb76, 0xd59b3e, 0xffb341, 0x5e5e5e, 0xffffff),
        make("Office 2007 Silver", 0xe5e8ed, 0xf4f5f7, 0xc6cad1, 0x3b3b3b, 0xffffff, 0xa7abb0,
             0xfff4d2, 0xffdb76, 0xffd08a, 0xff9e33, 0xdfe2e7, 0x3b3b3b),
    };
    return all;
}

} // namespace

const ThumbnailScheme& thumbnailScheme(int index)
{
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge unsigned number
    // and is caught as well.
    return schemes().at(std::size_t(index));
}
