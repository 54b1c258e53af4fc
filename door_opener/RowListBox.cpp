/*
 * Keeps item widgets in two parallel orders, the items_ vector and the box layout, which must
 * change together for an index to mean the same row in both. The selection is held as a pointer to
 * an item, not as a number. A press on an item walks up the parent chain to its list and selects
 * the item there; the item itself just paints the highlight it is told to show.
 */
#include "door_opener/RowListBox.h"

#include <QMouseEvent>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

TRowListItem::TRowListItem(int height, QWidget* parent) : QFrame(parent) {
    setFixedHeight(height);
    setAutoFillBackground(false);
}

void TRowListItem::SetSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    if (selected) {
        QPalette pal = palette();
        QColor c = pal.color(QPalette::Highlight);
        // An alpha of 60 out of 255 tints the row lightly.
        c.setAlpha(60);
        pal.setColor(QPalette::Window, c);
        setPalette(pal);
    } else {
        // An empty palette drops the override, so the row inherits its parent's colours again and
        // the next selection starts from the current highlight colour.
        setPalette(QPalette());
    }
    setAutoFillBackground(selected);
}

void TRowListItem::SetFillChild(QWidget* child, QMargins margins) {
    fill_ = child;
    fillMargins_ = margins;
    // Placed at once, since no resize event need follow; later sizes are handled by resizeEvent.
    child->setGeometry(rect().marginsRemoved(margins));
}

void TRowListItem::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    // fill_ is a QPointer, so it reads null once the child has been destroyed.
    if (fill_) fill_->setGeometry(rect().marginsRemoved(fillMargins_));
}

void TRowListItem::mousePressEvent(QMouseEvent* event) {
    // Items live in a TRowListBox's content widget, whose parent chain leads to the list.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* list = qobject_cast<TRowListBox*>(w)) {
            list->SetItemIndex(list->IndexOf(this));
            break;
        }
    }
    QFrame::mousePressEvent(event);
}

TRowListBox::TRowListBox(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), layout_(new QVBoxLayout(content_)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // Takes up the height left below the items, keeping them packed at the top.
    layout_->addStretch(1);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(content_);
    setFocusPolicy(Qt::NoFocus);
}

TRowListItem* TRowListBox::ItemByIndex(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)];
}

int TRowListBox::IndexOf(const TRowListItem* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TRowListBox::AddObject(TRowListItem* item) { InsertObject(Count(), item); }

void TRowListBox::InsertObject(int index, TRowListItem* item) {
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, item);
    layout_->insertWidget(index, item);  // the stretch stays last
    item->show();
}

void TRowListBox::RemoveObject(TRowListItem* item) {
    const int index = IndexOf(item);
    if (index < 0) return;
    // Cleared here so that no pointer to an item the caller may free stays behind; no neighbour is
    // selected instead.
    if (selected_ == item) selected_ = nullptr;
    item->SetSelected(false);
    items_.erase(items_.begin() + index);
    layout_->removeWidget(item);
    item->hide();
}

void TRowListBox::Clear() {
    selected_ = nullptr;
    std::vector<TRowListItem*> old;
    // The list already counts as empty while its items are being destroyed.
    old.swap(items_);
    for (TRowListItem* item : old) {
        layout_->removeWidget(item);
        delete item;
    }
}


void TRowListBox::BeginUpdate() {
    // Just the outermost call hides the content, and the matching EndUpdate shows it again; a
    // surplus EndUpdate does nothing.
    if (updating_++ == 0) content_->hide();
}

void TRowListBox::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0) content_->show();
}

// Looked up afresh, so the index follows the item: with item 2 selected, an insertion at 0 makes
// this 3.
int TRowListBox::ItemIndex() const { return selected_ ? IndexOf(selected_) : -1; }

void TRowListBox::SetItemIndex(int index) {
    TRowListItem* item = ItemByIndex(index);
    // An index out of range yields null and so clears the selection. Selecting the current item
    // again doesn't scroll back to it.
    if (item == selected_) return;
    if (selected_) selected_->SetSelected(false);
    selected_ = item;
    if (selected_) {
        selected_->SetSelected(true);
        ensureWidgetVisible(selected_, 0, 0);
    }
}

// Qt's default double click handler calls the press handler, so a double click on an item's free
// area selects the item first and then travels up to here.
void TRowListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit DoubleClicked();
}
