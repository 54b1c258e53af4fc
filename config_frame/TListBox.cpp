#include "config_frame/TListBox.h"

#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

TListBoxItem::TListBoxItem(QWidget* parent) : QFrame(parent) {}

void TListBoxItem::SetItemHeight(int height) {
    height_ = height;
    setFixedHeight(height);
}

// Docked children don't reserve space from each other: each is placed against the whole item. A
// Client child below a 20-pixel Top child needs a top margin of at least 20, or the two overlap.
void TListBoxItem::DockChild(QWidget* child, Dock dock, int size, QMargins margins) {
    docked_.push_back({child, dock, size, margins});
    LayoutDocked();
}

void TListBoxItem::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    LayoutDocked();
}

void TListBoxItem::LayoutDocked() {
    const QRect area = rect();
    for (const Docked& d : docked_) {
        if (!d.widget) continue;
        const int x = area.left() + d.margins.left();
        const int w = std::max(0, area.width() - d.margins.left() - d.margins.right());
        switch (d.dock) {
            case Dock::Top:
                d.widget->setGeometry(x, area.top() + d.margins.top(), w, d.size);
                break;
            case Dock::Bottom:
                d.widget->setGeometry(x, area.bottom() + 1 - d.margins.bottom() - d.size, w, d.size);
                break;
            case Dock::Client:
                d.widget->setGeometry(
                    x, area.top() + d.margins.top(), w,
                    std::max(0, area.height() - d.margins.top() - d.margins.bottom()));
                break;
        }
    }
}

TListBox::TListBox(QWidget* parent) : QScrollArea(parent), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent: the rows show the frame's background.
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Must remain the last entry: Count() subtracts it, and insertions are clamped to land before
    // it.
    layout_->addStretch(1);
    setWidget(content_);
}

void TListBox::AddItem(TListBoxItem* item) {
    // Before the trailing stretch, so the items stay packed at the top.
    layout_->insertWidget(layout_->count() - 1, item);
}

int TListBox::Count() const { return layout_->count() - 1; }

TListBoxItem* TListBox::ItemByIndex(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return qobject_cast<TListBoxItem*>(layout_->itemAt(index)->widget());
}
