#pragma once
// The frame's settings list: a vertical, scrolling column of fixed-height items. Items place their
// controls at absolute positions (the row coordinates of the frame's builders) and may dock some
// children to their top, bottom or whole area, following the item's width as the host stretches it.

#include <QFrame>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>

#include <vector>

class QVBoxLayout;

class TListBoxItem : public QFrame {
    Q_OBJECT
public:
    enum class Dock { Top, Bottom, Client };

    explicit TListBoxItem(QWidget* parent = nullptr);

    void SetItemHeight(int height);  // fixed height of the item, in pixels
    int ItemHeight() const { return height_; }

    // Keeps `child` docked: Top/Bottom take the full width minus margins and `size` in height;
    // Client fills what the margins leave. The item must be the child's parent.
    void DockChild(QWidget* child, Dock dock, int size, QMargins margins = {});

protected:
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
};

class TListBox : public QScrollArea {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // Appends the item at the end of the list; the list's content becomes its Qt parent (owner).
    void AddItem(TListBoxItem* item);
    int Count() const;
    TListBoxItem* ItemByIndex(int index) const;  // nullptr when out of range
    // The widget items live in: the owner of items created for the list but not yet added.
    QWidget* Content() const { return content_; }

private:
    QWidget* content_;
    QVBoxLayout* layout_;
};
