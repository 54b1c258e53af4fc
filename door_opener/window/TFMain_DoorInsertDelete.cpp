// Inserting a door after an editor row and deleting a row's door, renumbering the stored doors so
// the list stays a run of indexes from 0.

#include "door_opener/window/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorRowList.h"

// No rollback: a failure half-way leaves the steps already done, as the message says.
void TFMain::NewOmrelDoor(QObject* Sender) {
    try {
        TAPIRegistry reg(registry_folder, true);
        const int k = RowIndexOf(Sender);
        const int m = k + 1;

        LB_Settings->InsertItem(m, m);
        const int count = LB_Settings->Count() - 1;  // the doors before the insertion
        for (int b = count; b >= m + 1; --b) SetRowIndex(b, LB_Settings->TagAt(b) + 1);
        // Relay and opening time of m keep the copy of the door that moved on to m + 1; the row
        // builder stores 0 and 10 where m holds none. The new row takes its place in the Tab
        // order, after the row above.
        OpenDoorIndex(reg, m, count);
        LB_Settings->MakeItem(m, [&](TListBoxItem* row) { AddDoorSettingsRow(reg, row, m); });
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

        for (int i = k; i < c; ++i) SetRowIndex(i, LB_Settings->TagAt(i) - 1);
        CloseDoorIndex(reg, k, c + 1);
    } catch (const std::exception& e) {
        ShowError("DelOmrelDoor: " + QString::fromUtf8(e.what()));
    }
}
