#pragma once
// TRowListBox: a vertical list of item widgets in a scroll area, in the manner of the original
// toolkit's list box: every item is a widget of its own (a door row of the editor, a door button
// of the panel) that can be inserted anywhere, taken out, and selected. TRowListItem is one such
// item; its tag (config_frame/ControlTags.h) is the door index it stands for.

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <vector>

class QVBoxLayout;

class TRowListItem : public QFrame {
    Q_OBJECT
public:
    // height: fixed height in pixels.
    explicit TRowListItem(int height, QWidget* parent = nullptr);
    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);

    // Keeps `child` (a child of this item) filling the item within `margins`: cheaper than a
    // layout for an item that holds a single control.
    void SetFillChild(QWidget* child, QMargins margins);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool selected_ = false;
    QPointer<QWidget> fill_;
    QMargins fillMargins_;
};

class TRowListBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TRowListBox(QWidget* parent = nullptr);

    int Count() const { return static_cast<int>(items_.size()); }
    TRowListItem* ItemByIndex(int index) const;  // null when out of range
    int IndexOf(const TRowListItem* item) const;  // -1 when not in the list

    // The list takes the item over as a child of its content widget.
    void AddObject(TRowListItem* item);
    void InsertObject(int index, TRowListItem* item);  // index clamped to 0..Count()
    // Takes the item out of the list and hides it; the caller frees it (deleteLater when the
    // removal runs inside one of the item's own events).
    void RemoveObject(TRowListItem* item);
    // Removes and frees every item.
    void Clear();

    // Around a rebuild of many items: the content is laid out and painted once, at EndUpdate,
    // instead of after every item. Calls nest.
    void BeginUpdate();
    void EndUpdate();

    int ItemIndex() const;  // -1: nothing selected
    void SetItemIndex(int index);

signals:
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* content_;
    QVBoxLayout* layout_;
    std::vector<TRowListItem*> items_;
    TRowListItem* selected_ = nullptr;
    int updating_ = 0;
};
