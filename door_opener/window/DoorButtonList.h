#pragma once
// TDoorButtonList: the door panel's list, one fixed-height item per door, that makes an item's
// widgets only when the item is first needed: scrolled into view, or asked for by ItemByIndex.
// A site with hundreds of doors then starts as fast as one with a screenful. Typing the start of a
// door's name moves the focus to its button (type-ahead, as list views do). UI thread only.

#include "door_opener/window/TypeAhead.h"

#include <QScrollArea>

#include <functional>
#include <vector>

class QLabel;
class TListBoxItem;

class TDoorButtonList : public QScrollArea {
    Q_OBJECT
public:
    // Fills a new item (already sized and placed) for the door at list position `position`.
    using TFillItem = std::function<void(TListBoxItem* item, int position)>;

    TDoorButtonList(int itemHeight, QWidget* parent = nullptr);

    // Frees every item and shows `count` items, made by `fill` when needed.
    void Reset(int count, TFillItem fill);
    void Clear() { Reset(0, {}); }
    int Count() const { return static_cast<int>(items_.size()); }
    // The item at `position`, made now if it wasn't yet; null when out of range.
    TListBoxItem* ItemByIndex(int position);

    // A grey line shown in place of the items while the list has none; "" shows nothing.
    void SetEmptyHint(const QString& text);

    // The texts type-ahead searches, one per position (the doors' names); Reset keeps them.
    void SetSearchTexts(std::vector<QString> texts) { searchTexts_ = std::move(texts); }
    // Type-ahead: a key whose text starts or continues a search moves the focus to the first
    // focusable control of the item found (made and scrolled into view). True when the key was
    // taken, found or not.
    bool TypeAhead(QKeyEvent* event);

signals:
    void DoubleClicked();
    // A context menu asked for on the list or on anything in it (a door button), at `globalPos`.
    void ContextMenuRequested(const QPoint& globalPos);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The keys the door buttons leave: type-ahead.
    void keyPressEvent(QKeyEvent* event) override;
    // The viewport's resizes: a taller viewport shows items that may not be made yet, and the
    // content (taller than the viewport) is then not resized itself.
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Makes the items that the viewport shows, and half a screenful before and after them.
    void MakeVisibleItems();
    void PlaceItems();
    // Puts a newly made item between its made neighbours in the Tab order: items are made in the
    // order they scroll into view, the Tab order follows the list.
    void FitIntoTabOrder(int position);
    // The item's first control that takes the focus with Tab (its door button); null if none.
    QWidget* FocusableOf(int position) const;

    int itemHeight_;
    QWidget* content_;
    QLabel* emptyHint_;
    std::vector<TListBoxItem*> items_;  // null: not made yet
    TFillItem fill_;
    std::vector<QString> searchTexts_;
    TTypeAhead typeAhead_;
};
