#pragma once
// TTypeAhead: finding a list entry by typing the start of its text, as list views do. Letters
// typed within the platform's keyboard-input interval of each other add up to one search; after
// a longer pause the next letter starts a new one. The match ignores case but not accents (an
// "e" finds no "é"). UI thread only.

#include <QElapsedTimer>
#include <QString>

#include <vector>

class TTypeAhead {
public:
    // The position of the entry of `texts` to move to after the key text `typed`, with the entry
    // at `current` holding the focus (-1: none); -1 when no entry starts with what was typed. A
    // new search, and one of the same letter again and again ("aaa"), begins after `current`
    // (so it steps on to the next match); a search that grows begins at `current` (so the entry
    // found stays while it still matches). Wraps around at the end.
    int Find(const QString& typed, int current, const std::vector<QString>& texts);

    // Whether `text` (a key's text) is what Find takes: printable, and no space (Space presses).
    static bool IsSearchText(const QString& text);

    QString Typed() const { return typed_; }

private:
    QString typed_;
    QElapsedTimer sinceLastKey_;
};
