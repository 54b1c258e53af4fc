#pragma once
// The toolkit's list box: a vertical, scrolling column of fixed-height items, each a widget of its
// own. Items place their controls at absolute positions or in a layout of their own, and may dock
// some children to their top, bottom or whole area, following the item's width as the host
// stretches it. Items can be inserted anywhere, taken out and selected. UI thread only.

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <vector>

class QVBoxLayout;

class TListBoxItem : public QFrame {
    Q_OBJECT
public:
    enum class Dock { Top, Bottom, Client, Right };

    explicit TListBoxItem(QWidget* parent = nullptr);

    void SetItemHeight(int height);  // fixed height of the item, in pixels
    int ItemHeight() const { return height_; }

    // Keeps `child` docked: Top/Bottom take the full width minus margins and `size` in height;
    // Client fills what the margins leave (`size` unused); Right keeps `size` in width at the
    // right end, the full height minus margins. The item must be the child's parent.
    void DockChild(QWidget* child, Dock dock, int size, QMargins margins = {});

    // Selected items show a tint of the highlight colour. The list keeps its one selection in
    // step through TListBox::SetItemIndex; call this directly only for an item outside a list.
    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutDocked();

    struct Docked {
        QPointer<QWidget> widget;
        Dock dock;
        int size;
        QMargins margins;
    };
    std::vector<Docked> docked_;
    int height_ = 0;
    bool selected_ = false;
};

class TListBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // The list's content becomes the item's Qt parent (owner). An item hidden on purpose stays
    // hidden (the host shows it later); any other item shows at once. AddItem appends;
    // InsertItem clamps `index` to 0..Count().
    void AddItem(TListBoxItem* item);
    void InsertItem(int index, TListBoxItem* item);
    // Takes the item out of the list and hides it; it stays a child of Content() and the caller
    // frees it (deleteLater when the removal runs inside one of the item's own events). An item
    // that isn't in the list is left alone.
    void RemoveItem(TListBoxItem* item);
    // Removes and frees every item: pointers the caller kept to them dangle afterwards.
    void Clear();

    // An item freed by anyone drops out of the list by itself.
    int Count() const;
    TListBoxItem* ItemByIndex(int index) const;  // nullptr when out of range
    int IndexOf(const TListBoxItem* item) const;  // -1 when not in the list
    // The widget items live in: the owner of items created for the list but not yet added.
    QWidget* Content() const { return content_; }

    // Around a rebuild of many items: the content is laid out and painted once, at EndUpdate,
    // instead of after every item. Calls nest.
    void BeginUpdate();
    void EndUpdate();

    int ItemIndex() const;  // -1: nothing selected
    // Selects the item at `index` and scrolls it into view; out of range clears the selection.
    void SetItemIndex(int index);
    // Off by default: a mouse press on an item (not on one of its controls) selects it.
    void SetSelectOnPress(bool on) { selectOnPress_ = on; }
    bool SelectOnPress() const { return selectOnPress_; }

signals:
    // A double click on the list's empty area or on an item outside its controls.
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QWidget* content_;
    QVBoxLayout* layout_;  // the items in order, then one trailing stretch
    QPointer<TListBoxItem> selected_;
    int updating_ = 0;
    bool selectOnPress_ = false;
};
