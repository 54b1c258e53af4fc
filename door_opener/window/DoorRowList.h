#pragma once
// TDoorRowList: the door editor's list, one fixed-height row per door, of which only the rows in
// and next to the view exist as widgets. Every row has its position and its tag (the door index
// it stands for) whether it exists or not; a row is made, placed by hand at position x height and
// filled, when it comes near the view, and freed again when it is far from it. So a list of
// hundreds of doors opens and scrolls as fast as a screenful. A row stays as long as it holds the
// window's focus widget (an edit in progress is never destroyed under the operator's cursor), or
// once it was kept (KeepItem), so what an operator changed in it stays as they left it. Tab past
// the last made row, or Shift+Tab past the first, makes the next one and goes on into it; Tab
// follows the list whatever order rows were made in. UI thread only.

#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <vector>

class TListBoxItem;

class TDoorRowList : public QScrollArea {
    Q_OBJECT
public:
    // Fills a new, empty row with its controls: the row is sized, placed and carries its tag. May
    // raise; a failure while scrolling goes to the default error report, the row staying empty.
    using TFillRow = std::function<void(TListBoxItem* row)>;

    TDoorRowList(int rowHeight, QWidget* parent = nullptr);
    // Rows are as wide as the view, and at least `width`: a narrower view scrolls sideways.
    void SetRowMinimumWidth(int width);

    // Frees every row and shows `count` rows tagged 0..count-1, made by `fill` as they come near
    // the view; those near it are made now (a failure in `fill` then escapes to the caller, the
    // rows made before it staying).
    void Reset(int count, TFillRow fill);
    int Count() const { return static_cast<int>(slots_.size()); }

    // The row at `position` when it exists as a widget now; nullptr when it doesn't (far from the
    // view) or is out of range.
    TListBoxItem* ItemByIndex(int position) const;
    // The row at `position`, made now if it wasn't: filled by `fill`, or by the list's fill when
    // none is given. nullptr when out of range.
    TListBoxItem* MakeItem(int position, const TFillRow& fill = {});
    int IndexOf(const TListBoxItem* row) const;  // -1: not a row of the list
    // Rows that exist as widgets now.
    int MadeCount() const;

    // The door index the row at `position` stands for; setting it also tags the row's widget.
    int TagAt(int position) const;
    void SetTagAt(int position, int tag);

    // A new row at `position` (clamped to 0..Count()) tagged `tag`, not made yet: rows below move
    // down. The rows near the view are made once the caller's event is over, so it can first
    // bring the stored values in line (or make the new row itself with MakeItem).
    void InsertItem(int position, int tag);
    // Takes the row out of the list and hides it; the rows below move up. The caller frees it
    // (deleteLater when the removal runs inside one of the row's own events).
    void RemoveItem(TListBoxItem* row);
    // The list becomes `count` rows tagged 0..count-1: the made row at position p moves, with its
    // widgets and whether it is kept, to position whereNow[p] when that is in range, and is freed
    // (deleteLater) otherwise, as are made rows past the end of `whereNow`. The selection follows
    // its row. Rows near the view are made once the caller's event is over. For a list that
    // changed under the rows (another program renumbered the doors): rows whose door is still
    // there keep the focus, the text and its cursor.
    void Rearrange(int count, const std::vector<std::int64_t>& whereNow);
    // Makes the rows in the view now, rather than once the caller's event is over (after
    // InsertItem, RemoveItem or Rearrange, once the fill shows the rows' doors right). A failure
    // in the fill goes to the default error report.
    void MakeRowsInView();
    // The row stays made as it is, wherever the list scrolls, until it is removed or the list is
    // reset.
    void KeepItem(TListBoxItem* row);

    int ItemIndex() const { return selected_; }  // -1: nothing selected
    // Selects the row at `position`, making it and scrolling it into view; out of range clears
    // the selection. A press on a row outside its controls selects it too.
    void SetItemIndex(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Slot {
        int tag = 0;
        TListBoxItem* row = nullptr;  // null: not made
        bool kept = false;
    };

    // Makes the rows in the view and one beyond each edge; frees made rows more than a screenful
    // away, unless kept or holding the focus.
    void UpdateMadeRows();
    void UpdateMadeRowsLater();
    // Runs `step` (which may resize the content and so scroll) making no row meanwhile; the rows
    // near the view are made once the caller's event is over.
    void HoldMaking(const std::function<void()>& step);
    void FreeRow(Slot& slot);
    void PlaceRows();
    void SizeContent();
    // The position of the made row that holds `w`, -1 when none does.
    int PositionHolding(const QWidget* w) const;
    // Puts a new row's Tab stops between those of the nearest made rows above and below it.
    void FitIntoTabOrder(int position);

    int rowHeight_;
    QWidget* content_;
    std::vector<Slot> slots_;
    TFillRow fill_;
    int selected_ = -1;
    int rowWidth_ = 0;  // the least width of a row
    bool updatePending_ = false;
    bool holdMaking_ = false;
};
