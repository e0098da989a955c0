/*
 * Decides what clicks, keys and look-up text do to the selection, without touching any widget. It
 * keeps one flag per entry, a current index that anchors ranges, and a separate keyboard position.
 * Gestures change this state and return an Outcome telling the caller what to scroll to, announce
 * or enlarge.
 */
#include "thumbnails/thumbnail_selection.h"

#include <algorithm>

namespace {

constexpr char16_t kFirstLookUpCode = 48;
constexpr char16_t kLastLookUpCode = 122;

} // namespace

bool ThumbnailSelection::isLookUpCharacter(QChar character)
{
    // In Unicode this runs from '0' to 'z', which takes in digits, unaccented letters and the
    // signs between them, but not the space.
    return character.unicode() >= kFirstLookUpCode && character.unicode() <= kLastLookUpCode;
}

void ThumbnailSelection::clearEntries()
{
    // currentIndex_ is left as it is, so it can lie beyond the flags; code using it has to ask
    // isValid first.
    flags_.clear();
    flags_.shrink_to_fit();
    keyboardIndex_ = -1;
    lookUpText_.clear();
}

void ThumbnailSelection::appendEntries(int added)
{
    flags_.resize(flags_.size() + std::size_t(std::max(0, added)), false);
}

bool ThumbnailSelection::isSelected(int index) const
{
    return isValid(index) && flags_[std::size_t(index)];
}

// True only if the flag really changed. An invalid index is harmless, so callers may pass
// currentIndex_ while it is -1.
bool ThumbnailSelection::setSelected(int index, bool selected)
{
    if (!isValid(index) || flags_[std::size_t(index)] == selected)
        return false;
    flags_[std::size_t(index)] = selected;
    return true;
}

int ThumbnailSelection::selectedCount() const
{
    return int(std::count(flags_.begin(), flags_.end(), true));
}

void ThumbnailSelection::selectAll()
{
    std::fill(flags_.begin(), flags_.end(), true);
}

ThumbnailSelection::Outcome ThumbnailSelection::setCurrentIndex(int index)
{
    if (index == currentIndex_)
        return {};
    setSelected(currentIndex_, false);
    // An index out of range is stored too, but selects and scrolls to nothing.
    currentIndex_ = index;
    if (!isValid(index))
        return {};
    setSelected(index, true);
    return {.scrollTo = index};
}

int ThumbnailSelection::keyboardBase() const
{
    if (isValid(keyboardIndex_))
        return keyboardIndex_;
    return isValid(currentIndex_) ? currentIndex_ : -1;
}

int ThumbnailSelection::navigationTarget(int step) const
{
    if (flags_.empty())
        return -1;
    const int base = keyboardBase();
    // Without a base any step leads to entry 0. With ten entries, base 8 and step 4 give 9.
    return base < 0 ? 0 : std::clamp(base + step, 0, count() - 1);
}

ThumbnailSelection::Outcome ThumbnailSelection::click(int index, Qt::KeyboardModifiers modifiers)
{
    if (!isValid(index)) {
        setSelected(currentIndex_, false);
        currentIndex_ = -1;
        return {};
    }
    // Control toggles one flag and moves the keyboard position, but the current index stays, and
    // it is that index which gets announced.
    if (modifiers & Qt::ControlModifier) {
        setSelected(index, !isSelected(index));
        keyboardIndex_ = index;
        return {.itemSelect = isValid(currentIndex_) ? currentIndex_ : -1};
    }
    // The anchor does not move, so a second Shift click spans a new range from the same entry.
    if ((modifiers & Qt::ShiftModifier) && isValid(currentIndex_)) {
        selectRange(currentIndex_, index);
        keyboardIndex_ = index;
        return {.itemSelect = currentIndex_};
    }
    return selectOnly(index);
}

ThumbnailSelection::Outcome ThumbnailSelection::moveKeyboard(int target, Qt::KeyboardModifiers modifiers)
{
    if (!isValid(target))
        return {};
    // Without Shift only the keyboard position moves; the flags stay until Space or a click.
    keyboardIndex_ = target;
    if (modifiers & Qt::ShiftModifier) {
        if (isValid(currentIndex_))
            selectRange(currentIndex_, target);
        else
            clearAllFlags();
    }
    return {.scrollTo = target};
}

ThumbnailSelection::Outcome ThumbnailSelection::space(Qt::KeyboardModifiers modifiers)
{
    const int position = keyboardBase();
    if (modifiers & Qt::ShiftModifier) {
        if (!isValid(currentIndex_))
            clearAllFlags();
        else if (isValid(position))
            selectRange(currentIndex_, position);
        return {};
    }
    if (!isValid(position))
        return {};
    if (modifiers & Qt::ControlModifier) {
        setSelected(position, !isSelected(position));
        return {};
    }
    // The first Space selects the entry at the keyboard position, which makes it current; another
    // Space there enlarges it.
    if (position != currentIndex_)
        return selectOnly(position);
    return {.zoom = true};
}

ThumbnailSelection::Outcome ThumbnailSelection::lookUp(QChar typed, const CaptionOf& captionOf)
{
    lookUpText_ += typed;
    // The search starts at the first entry for every character, so the earliest match wins. If
    // none fits, the text is dropped and the next character begins a new word.
    for (int i = 0; i < count(); ++i) {
        if (captionOf(i).startsWith(lookUpText_, Qt::CaseInsensitive))
            return selectOnly(i);
    }
    lookUpText_.clear();
    return {};
}

std::vector<int> ThumbnailSelection::filesToActOn() const
{
    std::vector<int> indices;
    // A single flag does not count: the current entry is returned then, even if the flag sits on
    // another one.
    if (selectedCount() >= 2) {
        for (int i = 0; i < count(); ++i) {
            if (flags_[std::size_t(i)])
                indices.push_back(i);
        }
    } else if (isValid(currentIndex_)) {
        indices.push_back(currentIndex_);
    }
    return indices;
}

// The index must be valid, as it is not checked here.
ThumbnailSelection::Outcome ThumbnailSelection::selectOnly(int index)
{
    std::fill(flags_.begin(), flags_.end(), false);
    flags_[std::size_t(index)] = true;
    currentIndex_ = index;
    keyboardIndex_ = index;
    return {.itemSelect = index, .scrollTo = index};
}

void ThumbnailSelection::selectRange(int from, int to)
{
    // minmax returns references to its arguments, which are this function's own parameters and
    // outlive the loop. From 7 to 3 selects entries 3 to 7 and clears the others.
    const auto [low, high] = std::minmax(from, to);
    for (int i = 0; i < count(); ++i)
        flags_[std::size_t(i)] = i >= low && i <= high;
}

void ThumbnailSelection::clearAllFlags()
{
    std::fill(flags_.begin(), flags_.end(), false);
}
