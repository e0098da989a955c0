#pragma once

#include <QChar>
#include <QString>
#include <Qt>
#include <functional>
#include <vector>

// The selection state of the thumbnail list and the gestures that change it, free of pixels:
// each entry's selected flag, the current index, the keyboard position and the look-up text.
// The list widget owns one, turns clicks and keys into its gestures and carries out what a
// gesture asks of it (raise the item-select event, scroll, enlarge).
class ThumbnailSelection {
public:
    // What a gesture asks of the widget afterwards.
    struct Outcome {
        int itemSelect = -1;   // raise the item-select event for this entry; -1 for none
        int scrollTo = -1;     // bring this entry into view; -1 for none
        bool zoom = false;     // show the current entry enlarged
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    using CaptionOf = std::function<QString(int index)>;

    // Characters 48 to 122 (digits, letters and the punctuation between them) build the
    // look-up text.
    static bool isLookUpCharacter(QChar character);

    int count() const { return int(flags_.size()); }
    // Every entry goes; the current index stays, the keyboard position and look-up text go.
    void clearEntries();
    // New entries come unflagged at the end.
    void appendEntries(int added);

    bool isValid(int index) const { return index >= 0 && index < count(); }
    bool isSelected(int index) const;
    // True when the flag changed.
    bool setSelected(int index, bool selected);
    int selectedCount() const;
    void selectAll();

    int currentIndex() const { return currentIndex_; }
    // Setting from code: nothing when unchanged; otherwise the old entry loses its flag and the
    // new one gets it and is scrolled to. Never raises the item-select event.
    Outcome setCurrentIndex(int index);

    // Where the arrow, page and navigator keys stand; -1 before they were first used.
    int keyboardIndex() const { return keyboardIndex_; }
    // The keyboard position, else the current entry, else -1.
    int keyboardBase() const;
    // The entry `step` entries from the keyboard base, kept inside the list; the first entry
    // when there is no base, -1 for an empty list.
    int navigationTarget(int step) const;

    // A left click on an entry, or off every entry with index -1.
    Outcome click(int index, Qt::KeyboardModifiers modifiers);
    // Arrow, Home, End and page keys and the navigator: the keyboard position goes to target.
    Outcome moveKeyboard(int target, Qt::KeyboardModifiers modifiers);
    Outcome space(Qt::KeyboardModifiers modifiers);
    // Adds the character to the look-up text and selects the first entry whose caption starts
    // with it, ignoring case; the text empties when no entry does.
    Outcome lookUp(QChar typed, const CaptionOf& captionOf);
    void eraseLookUpCharacter() { lookUpText_.chop(1); }
    void clearLookUp() { lookUpText_.clear(); }
    QString lookUpText() const { return lookUpText_; }

    // The files an operation acts on, as indices in list order, taken now: with two or more
    // flagged entries those entries; otherwise the current entry alone, flagged or not, or none.
    std::vector<int> filesToActOn() const;

private:
    Outcome selectOnly(int index);
    void selectRange(int from, int to);
    void clearAllFlags();

    std::vector<bool> flags_;
    int currentIndex_ = 0;
    int keyboardIndex_ = -1;
    QString lookUpText_;
};
