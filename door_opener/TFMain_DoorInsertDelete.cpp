// Inserting a door after an editor row and deleting a row's door, renumbering the stored doors so
// the list stays a run of indexes from 0.

#include "door_opener/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "config_frame/ControlTags.h"
#include "config_frame/MessageSeam.h"
#include "config_frame/TListBox.h"
#include "door_opener/DoorList.h"

#include <vector>

namespace {
// The controls of `row` that Tab stops at, in the window's Tab order.
std::vector<QWidget*> TabStops(QWidget* row) {
    std::vector<QWidget*> stops;
    QWidget* window = row->window();
    QWidget* w = window;
    do {
        if (w != row && row->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) stops.push_back(w);
        w = w->nextInFocusChain();
    } while (w && w != window);
    return stops;
}

// An inserted row's controls were made last, so Tab would reach them after every other row: they
// go right after the controls of the row above.
void FitIntoTabOrderAfter(QWidget* above, QWidget* row) {
    const std::vector<QWidget*> aboveStops = TabStops(above);
    if (aboveStops.empty()) return;
    QWidget* previous = aboveStops.back();
    for (QWidget* stop : TabStops(row)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}
}  // namespace

// No rollback: a failure half-way leaves the steps already done, as the message says.
void TFMain::NewOmrelDoor(QObject* Sender) {
    try {
        TAPIRegistry reg(registry_folder, true);
        const int k = RowIndexOf(Sender);
        const int m = k + 1;

        TListBoxItem* row = NewDoorRow(m, m);
        const int count = LB_Settings->Count() - 1;  // the doors before the insertion
        for (int b = count; b >= m + 1; --b) {
            TListBoxItem* moved = LB_Settings->ItemByIndex(b);
            SetRowIndex(moved, Tag(moved) + 1);
        }
        // Relay and opening time of m keep the copy of the door that moved on to m + 1; the row
        // builder stores 0 and 10 where m holds none.
        OpenDoorIndex(reg, m, count);
        AddDoorSettingsRow(reg, row, m);
        FitIntoTabOrderAfter(LB_Settings->ItemByIndex(k), row);
        LB_Settings->SetItemIndex(m);
    } catch (const std::exception& e) {
        ShowError("NewOmrelDoor: " + QString::fromUtf8(e.what()));
    }
}

void TFMain::DelOmrelDoor(QObject* Sender) {
    try {
        TAPIRegistry reg(registry_folder, true);
        if (LB_Settings->Count() <= 1) return;
        TListBoxItem* row = RowOf(Sender);
        const int k = Tag(row);
        LB_Settings->RemoveItem(row);
        row->deleteLater();  // its own delete button is still inside its click
        const int c = LB_Settings->Count();

        for (int i = k; i < c; ++i) {
            TListBoxItem* moved = LB_Settings->ItemByIndex(i);
            SetRowIndex(moved, Tag(moved) - 1);
        }
        CloseDoorIndex(reg, k, c + 1);
    } catch (const std::exception& e) {
        ShowError("DelOmrelDoor: " + QString::fromUtf8(e.what()));
    }
}
