#include "door_opener/window/DoorRowList.h"

#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {
// The controls of `row` that Tab stops at, in the order they were made (the row's order).
QList<QWidget*> TabStops(const QWidget* row) {
    QList<QWidget*> stops;
    for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus) stops << w;
    return stops;
}

// The nearest widget before `w` in the focus chain that can take focus, outside `row`: a widget
// that takes none can't be put before another (setTabOrder ignores it). Null when there is none.
QWidget* PreviousFocusable(QWidget* w, const QWidget* row) {
    for (QWidget* p = w->previousInFocusChain(); p && p != w; p = p->previousInFocusChain())
        if (p->focusPolicy() != Qt::NoFocus && !row->isAncestorOf(p)) return p;
    return nullptr;
}
}  // namespace

TDoorRowList::TDoorRowList(int rowHeight, QWidget* parent)
    : QScrollArea(parent), rowHeight_(rowHeight), content_(new QWidget) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    verticalScrollBar()->setSingleStep(rowHeight_);
    content_->installEventFilter(this);
    setWidget(content_);
    // The rows sit on the viewport's base colour, as a list's items do.
    content_->setAutoFillBackground(false);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, Guarded([this](int) { UpdateMadeRows(); }));
}

void TDoorRowList::SetRowMinimumWidth(int width) {
    rowWidth_ = width;
    SizeContent();
    PlaceRows();
}

void TDoorRowList::Reset(int count, TFillRow fill) {
    for (Slot& slot : slots_) delete slot.row;
    slots_.assign(static_cast<std::size_t>(std::max(0, count)), Slot{});
    for (int i = 0; i < Count(); ++i) slots_[static_cast<std::size_t>(i)].tag = i;
    fill_ = std::move(fill);
    selected_ = -1;
    SizeContent();
    UpdateMadeRows();
}

TListBoxItem* TDoorRowList::ItemByIndex(int position) const {
    if (position < 0 || position >= Count()) return nullptr;
    return slots_[static_cast<std::size_t>(position)].row;
}

TListBoxItem* TDoorRowList::MakeItem(int position, const TFillRow& fill) {
    if (position < 0 || position >= Count()) return nullptr;
    Slot& slot = slots_[static_cast<std::size_t>(position)];
    if (slot.row) return slot.row;
    auto* row = new TListBoxItem(content_);
    slot.row = row;
    row->SetItemHeight(rowHeight_);
    row->setGeometry(0, position * rowHeight_, std::max(content_->width(), rowWidth_), rowHeight_);
    SetTag(row, slot.tag);
    row->SetSelected(position == selected_);
    row->installEventFilter(this);  // a press outside its controls selects it
    try {
        (fill ? fill : fill_)(row);
    } catch (...) {
        // What was made of it stays, in its place, as a row whose building failed.
        row->show();
        FitIntoTabOrder(position);
        throw;
    }
    row->show();
    FitIntoTabOrder(position);
    return row;
}

int TDoorRowList::IndexOf(const TListBoxItem* row) const {
    if (!row) return -1;
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].row == row) return static_cast<int>(i);
    return -1;
}

int TDoorRowList::MadeCount() const {
    return static_cast<int>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.row; }));
}

int TDoorRowList::TagAt(int position) const {
    return position >= 0 && position < Count() ? slots_[static_cast<std::size_t>(position)].tag : -1;
}

void TDoorRowList::SetTagAt(int position, int tag) {
    if (position < 0 || position >= Count()) return;
    Slot& slot = slots_[static_cast<std::size_t>(position)];
    slot.tag = tag;
    if (slot.row) SetTag(slot.row, tag);
}

void TDoorRowList::InsertItem(int position, int tag) {
    position = std::clamp(position, 0, Count());
    Slot slot;
    slot.tag = tag;
    slots_.insert(slots_.begin() + position, slot);
    if (selected_ >= position) ++selected_;
    HoldMaking([this] {
        SizeContent();
        PlaceRows();
    });
}

void TDoorRowList::RemoveItem(TListBoxItem* row) {
    const int position = IndexOf(row);
    if (position < 0) return;
    if (selected_ == position)
        selected_ = -1;
    else if (selected_ > position)
        --selected_;
    row->SetSelected(false);
    row->removeEventFilter(this);
    row->hide();
    slots_.erase(slots_.begin() + position);
    HoldMaking([this] {
        SizeContent();
        PlaceRows();
    });
}

void TDoorRowList::Rearrange(int count, const std::vector<std::int64_t>& whereNow) {
    std::vector<Slot> rearranged(static_cast<std::size_t>(std::max(0, count)));
    for (int i = 0; i < static_cast<int>(rearranged.size()); ++i) rearranged[static_cast<std::size_t>(i)].tag = i;
    int selected = -1;
    for (std::size_t p = 0; p < slots_.size(); ++p) {
        const std::int64_t to = p < whereNow.size() ? whereNow[p] : -1;
        Slot& slot = slots_[p];
        if (to < 0 || to >= count) {
            if (slot.row) {
                slot.row->SetSelected(false);
                FreeRow(slot);
            }
            continue;
        }
        if (static_cast<int>(p) == selected_) selected = static_cast<int>(to);
        Slot& target = rearranged[static_cast<std::size_t>(to)];
        target.row = slot.row;
        target.kept = slot.kept;
        if (target.row) SetTag(target.row, target.tag);
    }
    slots_ = std::move(rearranged);
    selected_ = selected;
    HoldMaking([this] {
        SizeContent();
        PlaceRows();
    });
}

void TDoorRowList::MakeRowsInView() { Guarded([this] { UpdateMadeRows(); })(); }

void TDoorRowList::KeepItem(TListBoxItem* row) {
    const int position = IndexOf(row);
    if (position >= 0) slots_[static_cast<std::size_t>(position)].kept = true;
}

void TDoorRowList::SetItemIndex(int position) {
    if (position < 0 || position >= Count()) position = -1;
    if (position == selected_) return;
    if (TListBoxItem* old = ItemByIndex(selected_)) old->SetSelected(false);
    selected_ = position;
    if (position < 0) return;
    if (TListBoxItem* row = MakeItem(position)) row->SetSelected(true);
    // By its place, not its widget: the content may not have its new height laid out yet.
    ensureVisible(0, position * rowHeight_ + rowHeight_ / 2, 0, rowHeight_ / 2);
}

void TDoorRowList::UpdateMadeRows() {
    if (holdMaking_) {
        UpdateMadeRowsLater();
        return;
    }
    updatePending_ = false;
    if (slots_.empty()) return;
    const int height = std::max(viewport()->height(), rowHeight_);
    const int top = verticalScrollBar()->value();
    // Made: the rows in the view (Tab makes the next one itself, focusNextPrevChild).
    const int first = top / rowHeight_;
    const int last = std::min(Count() - 1, (top + height - 1) / rowHeight_);
    // Freed: rows more than a screenful away. Scrolling back and forth a little makes nothing.
    const int keepFirst = std::max(0, (top - height) / rowHeight_ - 1);
    const int keepLast = (top + 2 * height) / rowHeight_ + 1;
    const int focusRow = PositionHolding(window()->focusWidget());
    for (int i = 0; i < Count(); ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        if (slot.row && !slot.kept && i != focusRow && (i < keepFirst || i > keepLast)) FreeRow(slot);
    }
    for (int i = first; i <= last; ++i) MakeItem(i);
}

void TDoorRowList::UpdateMadeRowsLater() {
    if (updatePending_) return;
    updatePending_ = true;
    QMetaObject::invokeMethod(this, Guarded([this] { if (updatePending_) UpdateMadeRows(); }),
                              Qt::QueuedConnection);
}

void TDoorRowList::HoldMaking(const std::function<void()>& step) {
    const bool held = holdMaking_;
    holdMaking_ = true;
    step();
    holdMaking_ = held;
    UpdateMadeRowsLater();
}

void TDoorRowList::FreeRow(Slot& slot) {
    // Later, not now: the row may be inside one of its own events.
    slot.row->removeEventFilter(this);
    slot.row->hide();
    slot.row->deleteLater();
    slot.row = nullptr;
}

void TDoorRowList::PlaceRows() {
    const int width = std::max(content_->width(), rowWidth_);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].row) slots_[i].row->setGeometry(0, static_cast<int>(i) * rowHeight_, width, rowHeight_);
}

void TDoorRowList::SizeContent() {
    content_->setMinimumSize(rowWidth_, Count() * rowHeight_);
}

int TDoorRowList::PositionHolding(const QWidget* w) const {
    for (; w && w != content_; w = w->parentWidget())
        if (auto* row = qobject_cast<const TListBoxItem*>(w)) return IndexOf(row);
    return -1;
}

void TDoorRowList::FitIntoTabOrder(int position) {
    const TListBoxItem* row = slots_[static_cast<std::size_t>(position)].row;
    const QList<QWidget*> stops = TabStops(row);
    if (stops.isEmpty()) return;
    QWidget* before = nullptr;
    for (int i = position - 1; i >= 0 && !before; --i)
        if (const TListBoxItem* above = slots_[static_cast<std::size_t>(i)].row)
            if (const QList<QWidget*> s = TabStops(above); !s.isEmpty()) before = s.last();
    for (int i = position + 1; i < Count() && !before; ++i)
        if (const TListBoxItem* below = slots_[static_cast<std::size_t>(i)].row)
            if (const QList<QWidget*> s = TabStops(below); !s.isEmpty()) before = PreviousFocusable(s.first(), row);
    if (!before) return;  // the only made row: its controls stay where they were made
    for (QWidget* w : stops) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
}

void TDoorRowList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Guarded([this] { UpdateMadeRows(); })();
}

bool TDoorRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Resize) {
        PlaceRows();
        Guarded([this] { UpdateMadeRows(); })();
    } else if (event->type() == QEvent::MouseButtonPress && watched != content_) {
        // Only presses on the row itself: its controls take their own.
        if (const int position = IndexOf(qobject_cast<TListBoxItem*>(watched)); position >= 0)
            SetItemIndex(position);
    }
    return QScrollArea::eventFilter(watched, event);
}

bool TDoorRowList::focusNextPrevChild(bool next) {
    // From a row's last control on, or back from its first: the next row must exist to take the
    // focus (the scroll area then brings it into view).
    if (const int position = PositionHolding(window()->focusWidget()); position >= 0)
        Guarded([this, position, next] { MakeItem(position + (next ? 1 : -1)); })();
    return QScrollArea::focusNextPrevChild(next);
}
