// Following changes of the door list that another program makes while the pages show it: the
// editor's rows and the panel's buttons are brought in line with the list as stored, and an edit,
// insertion, deletion or press is never written to, or sent for, another door than the one its row
// or button showed.

#include "door_opener/window/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/core/DoorListChange.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/DoorRowList.h"
#include "door_opener/window/PageControl.h"
#include "platform/registry/Registry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"

#include <QApplication>

namespace {
const char* const kDoorGone = "The door list was changed by another program, and this door is no longer in it";

// The list as stored now; nothing when it can't be read (the edit then meets the store's own
// failure). The first `emptyIpsBefore` doors stay in it with an empty IP while one is stored: the
// editor's rows after a door it inserted or whose IP it emptied.
std::optional<std::vector<DoorRecord>> StoredDoors(FirstDoor first, std::size_t emptyIpsBefore = 0) {
    try {
        TAPIRegistry reg(registry_folder, true);
        DoorListReading reading = ReadDoorList(reg, first, static_cast<std::int64_t>(emptyIpsBefore));
        if (reading.failure) return std::nullopt;
        return std::move(reading.doors);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
}  // namespace

void TFMain::FollowDoorListChanges() {
    if (!doorListWatch_ || !doorListWatch_->Changed()) return;
    if (TC->ActiveTab() == TI_settings)
        ShowEditorDoorsAsStored(nullptr);
    else if (TC->ActiveTab() == TI_Aplicacio)
        ShowPanelDoorsAsStored(nullptr);
}

void TFMain::BeginDoorListStep(std::optional<RegistryTransaction>& step) {
    try {
        step.emplace();
    } catch (const std::exception&) {
        step.reset();
    }
}

void TFMain::ReportDoorGone(const QString& notDone) { ShowError(QString(kDoorGone) + ": " + notDone); }

void TFMain::WriteForEditorRow(const QObject* control, const std::function<void()>& write) {
    bool stands = false;
    {
        std::optional<RegistryTransaction> step;
        BeginDoorListStep(step);
        stands = EditorRowStillStands(control);
        if (stands) {
            write();
            if (step) step->Commit();
        }
    }
    // Told once the step is over: a message box must not hold the store.
    if (!stands) ReportDoorGone("the change was not stored.");
}

bool TFMain::EditorRowStillStands(const QObject* control) {
    if (!doorListWatch_ || !doorListWatch_->Changed()) return true;
    return ShowEditorDoorsAsStored(control);
}

QObject* TFMain::DoorButtonNow(QObject* button) {
    if (!doorListWatch_ || !doorListWatch_->Changed()) return button;
    if (LB_Settings->IndexOf(RowOf(button)) >= 0) return ShowEditorDoorsAsStored(button) ? button : nullptr;
    return ShowPanelDoorsAsStored(button);
}

bool TFMain::ShowEditorDoorsAsStored(const QObject* control) {
    const std::optional<std::vector<DoorRecord>> now = StoredDoors(FirstDoor::Always, editorDoors_.size());
    if (!now || *now == editorDoors_) return true;
    const int position = control ? LB_Settings->IndexOf(RowOf(control)) : -1;
    const std::vector<std::int64_t> whereNow = MatchDoors(editorDoors_, *now, SameDoorValues);
    LB_Settings->Rearrange(static_cast<int>(now->size()), whereNow);
    for (int i = 0; i < LB_Settings->Count(); ++i) SetRowIndex(i, i);  // the rows' try buttons too
    editorDoors_ = *now;
    // The rows in view whose door changed are made anew now, not after this event: no row in
    // view is missing once the look is over, whichever event it came in.
    LB_Settings->MakeRowsInView();
    FollowPressedDoor(whereNow, false);
    return position < 0 || whereNow[static_cast<std::size_t>(position)] >= 0;
}

QObject* TFMain::ShowPanelDoorsAsStored(QObject* button) {
    const std::optional<std::vector<DoorRecord>> now = StoredDoors(FirstDoor::IfItHasAnIp);
    if (!now) return button;
    const std::vector<std::int64_t> whereNow = MatchDoors(panelDoors_, *now, SameDoorAddressAndName);
    const auto unchanged = [&] {
        if (now->size() != panelDoors_.size()) return false;
        for (std::size_t i = 0; i < whereNow.size(); ++i)
            if (whereNow[i] != static_cast<std::int64_t>(i)) return false;
        return true;
    };
    if (unchanged()) {
        panelDoors_ = *now;  // the buttons show the same doors; a press reads the rest afresh
        return button;
    }
    // The focused button's door keeps the focus where it stands now.
    const auto doorOf = [this](const QWidget* w) {
        return w && LB_App->isAncestorOf(w) && qobject_cast<const TDoorButton*>(w) ? Tag(w) : -1;
    };
    const int focused = doorOf(QApplication::focusWidget());
    const int pressed = button ? Tag(button) : -1;
    const auto newIndex = [&](int old) {
        return old >= 0 && static_cast<std::size_t>(old) < whereNow.size() ? whereNow[static_cast<std::size_t>(old)] : -1;
    };
    ShowDoorButtons(*now);
    FollowPressedDoor(whereNow, true);
    const auto buttonAt = [this](std::int64_t index) -> TDoorButton* {
        TListBoxItem* item = index >= 0 ? LB_App->ItemByIndex(static_cast<int>(index)) : nullptr;
        return item ? item->findChild<TDoorButton*>() : nullptr;
    };
    if (TDoorButton* next = buttonAt(newIndex(focused))) next->setFocus();
    return button ? buttonAt(newIndex(pressed)) : nullptr;
}

void TFMain::FollowPressedDoor(const std::vector<std::int64_t>& whereNow, bool onPanel) {
    const auto follow = [&](QPointer<QObject>& button, int& door) {
        if (!button) return;
        const bool panelButton = LB_Settings->IndexOf(RowOf(button)) < 0;
        if (panelButton != onPanel) return;
        const std::int64_t now =
            door >= 0 && static_cast<std::size_t>(door) < whereNow.size() ? whereNow[static_cast<std::size_t>(door)] : -1;
        if (onPanel) {
            // The panel's buttons were made anew: the door's new button, if it is still there.
            TListBoxItem* item = now >= 0 ? LB_App->ItemByIndex(static_cast<int>(now)) : nullptr;
            button = item ? item->findChild<TDoorButton*>() : nullptr;
        } else if (now < 0) {
            button = nullptr;
        }
        door = static_cast<int>(now);
    };
    follow(pressedButton_, pressedDoor_);
    follow(lastButton_, lastDoor_);
}
