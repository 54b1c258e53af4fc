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
#include "platform/registry/Registry.h"

// No rollback: a failure half-way leaves the steps already done, as the message says. The look
// for another program's change and the renumbering are one step of the store, so none comes
// between them; its messages are shown once the step is over.
void TFMain::NewOmrelDoor(QObject* Sender) {
    RenumberForEditorRow(Sender, "NewOmrelDoor: ", "no door was inserted.", &TFMain::InsertDoorAfter);
}

void TFMain::DelOmrelDoor(QObject* Sender) {
    RenumberForEditorRow(Sender, "DelOmrelDoor: ", "it was not deleted.", &TFMain::DeleteDoorOf);
}

void TFMain::RenumberForEditorRow(QObject* Sender, const char* prefix, const char* notDone,
                                  void (TFMain::*renumber)(QObject*)) {
    std::optional<QString> failure;
    bool stands = false;
    {
        std::optional<RegistryTransaction> step;
        BeginDoorListStep(step);
        try {
            stands = EditorRowStillStands(Sender);
            if (stands) (this->*renumber)(Sender);
        } catch (const std::exception& e) {
            failure = prefix + QString::fromUtf8(e.what());
        }
        // What was done stays, even after a failure.
        try {
            if (step) step->Commit();
        } catch (const std::exception& e) {
            if (!failure) failure = prefix + QString::fromUtf8(e.what());
        }
    }
    if (!stands && !failure) ReportDoorGone(notDone);
    if (failure) ShowError(*failure);
}

void TFMain::InsertDoorAfter(QObject* Sender) {
    TAPIRegistry reg(registry_folder, true);
    const int k = RowIndexOf(Sender);
    const int m = k + 1;

    LB_Settings->InsertItem(m, m);
    // The record moves with the rows, whatever the store does next: rows are made from it.
    if (static_cast<std::size_t>(m) <= editorDoors_.size()) editorDoors_.insert(editorDoors_.begin() + m, DoorRecord{});
    const int count = LB_Settings->Count() - 1;  // the doors before the insertion
    for (int b = count; b >= m + 1; --b) SetRowIndex(b, LB_Settings->TagAt(b) + 1);
    // Relay and opening time of m keep the copy of the door that moved on to m + 1; the row
    // builder stores 0 and 10 where m holds none. The new row takes its place in the Tab
    // order, after the row above.
    OpenDoorIndex(reg, m, count);
    LB_Settings->MakeItem(m, [&](TListBoxItem* row) { AddDoorSettingsRow(reg, row, m); });
    if (DoorRecord* door = EditorDoor(m)) *door = ReadDoor(reg, m);  // as the row left it stored
    LB_Settings->SetItemIndex(m);
}

void TFMain::DeleteDoorOf(QObject* Sender) {
    TAPIRegistry reg(registry_folder, true);
    if (LB_Settings->Count() <= 1) return;
    TListBoxItem* row = RowOf(Sender);
    const int k = Tag(row);
    if (EditorDoor(k)) editorDoors_.erase(editorDoors_.begin() + k);
    LB_Settings->RemoveItem(row);
    row->deleteLater();  // its own delete button is still inside its click
    const int c = LB_Settings->Count();

    for (int i = k; i < c; ++i) SetRowIndex(i, LB_Settings->TagAt(i) - 1);
    CloseDoorIndex(reg, k, c + 1);
}
