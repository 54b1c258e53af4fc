// The door panel page: one large button per stored door, and the press that sends a door controller
// its relay command.

#include "door_opener/window/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/window/DoorButton.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/core/RelayCommand.h"
#include "platform/registry/Registry.h"
#include "platform/tcp/TcpClient.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {
constexpr int kPanelFontPixels = 20;

// This program as the press journal names it: "Ormel Door Opener V.1.0.0".
std::string PressingProgram() { return app_name + " " + app_version; }
}  // namespace

void TFMain::BuildPanelPage() {
    auto* page = new QVBoxLayout(TI_Aplicacio);
    page->setContentsMargins(0, 0, 0, 0);
    LB_App = new TDoorButtonList(kDoorRowHeight, TI_Aplicacio);
    LB_App->setObjectName("LB_App");
    LB_App->setAccessibleName("Doors");
    LB_App->SetEmptyHint("No doors yet.\nDouble-click here to set them up.");
    page->addWidget(LB_App);
    connect(LB_App, &TDoorButtonList::DoubleClicked, this,
            Guarded([this] { VisualitzaSettings(LB_App); }));

    // With a panel full of buttons no free space is left to double-click: the same through a
    // context menu and the platform's Preferences keys.
    PM_App = new QMenu(this);
    PM_App->setObjectName("PM_App");
    A_Settings = PM_App->addAction("Settings...");
    A_Settings->setObjectName("A_Settings");
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Preferences);
    if (keys.isEmpty()) keys = {QKeySequence(Qt::CTRL | Qt::Key_Comma)};  // where the platform has none
    A_Settings->setShortcuts(keys);
    A_Settings->setShortcutContext(Qt::WindowShortcut);
    addAction(A_Settings);
    Wire(A_Settings, &QAction::triggered, &TFMain::VisualitzaSettings);
    connect(LB_App, &TDoorButtonList::ContextMenuRequested, PM_App, [this](const QPoint& at) { PM_App->popup(at); });

    // The first nine doors from the keyboard, wherever the focus is on the panel: the actions
    // belong to the panel's page, so they are active only while it is shown.
    for (int position = 0; position < kDoorsWithKeys; ++position) {
        auto* press = new QAction(TI_Aplicacio);
        press->setObjectName(QStringLiteral("A_PressDoor%1").arg(position + 1));
        press->setShortcut(DoorPressKey(position));
        press->setShortcutContext(Qt::WindowShortcut);
        TI_Aplicacio->addAction(press);
        connect(press, &QAction::triggered, this, Guarded([this, position](bool) { PressDoorAt(position); }));
        A_PressDoor.push_back(press);
    }

    TimerDoorOpen = new QTimer(this);
    TimerDoorOpen->setObjectName("TimerDoorOpen");
    TimerDoorOpen->setSingleShot(true);
    // Precise: the send follows the connection by 100 ms, not by "100 ms give or take 5 %".
    TimerDoorOpen->setTimerType(Qt::PreciseTimer);
    TimerDoorOpen->setInterval(kRelayCommandDelayMs);
    Wire(TimerDoorOpen, &QTimer::timeout, &TFMain::TimerDoorOpenTimer);

    wsc->SetRemotePort(kDoorControllerPort);
    wsc->SetTimeout(kPressTimeoutSeconds);
    // The client's events fire inside its calls, on this (the UI) thread.
    wsc->OnConnected = [this](int status, const std::string& description) {
        wscConnected(this, status, description);
    };
    wsc->OnDisconnected = [this](int status, const std::string& description) {
        wscDisconnected(this, status, description);
    };
}

void TFMain::BuildDoorPanel() {
    DoorListReading reading;
    // From here on a change made elsewhere shows: the buttons are made from a read that follows.
    if (doorListWatch_) doorListWatch_->Changed();
    try {
        TAPIRegistry reg(registry_folder, true);
        reading = ReadDoorList(reg);
    } catch (const std::exception& e) {
        // The settings folder didn't open: the buttons shown stay.
        ShowError("Error on configuration parameters: " + QString::fromStdString(e.what()));
        return;
    }
    ShowDoorButtons(reading.doors);  // the doors read before a failure stay shown
    if (reading.failure)
        ShowError("Error on configuration parameters: " + QString::fromStdString(*reading.failure));
}

void TFMain::ShowDoorButtons(const std::vector<DoorRecord>& doors) {
    panelDoors_ = doors;
    std::vector<QString> names;
    names.reserve(doors.size());
    for (const DoorRecord& door : doors) names.push_back(QString::fromStdString(door.name));
    LB_App->SetSearchTexts(std::move(names));
    LB_App->Reset(static_cast<int>(doors.size()), [this, doors](TListBoxItem* item, int n) {
        FillDoorButton(item, n, doors[static_cast<std::size_t>(n)]);
    });
}

QKeySequence TFMain::DoorPressKey(int position) {
    return QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_1 + position));
}

void TFMain::FillDoorButton(TListBoxItem* item, int index, const DoorRecord& door) {
    const std::string& name = door.name;
    auto* button = new TDoorButton(item);
    SetTag(button, index);
    button->SetCaption(QString::fromStdString(name.empty() ? kNoDoorName : name), name.empty() ? kNoDoorSpokenName : "");
    button->setEnabled(!name.empty());
    button->SetAsksFirst(door.confirm);
    if (index < kDoorsWithKeys) button->SetPressKey(DoorPressKey(index));
    QFont font = button->font();
    font.setPixelSize(kPanelFontPixels);
    font.setBold(true);
    button->setFont(font);
    item->DockChild(button, TListBoxItem::Dock::Client, 0, QMargins(10, 5, 10, 5));
    Wire(button, &TDoorButton::clicked, &TFMain::DoorOpenClick);
}

void TFMain::PressDoorAt(int position) {
    TListBoxItem* item = LB_App->ItemByIndex(position);
    auto* button = item ? item->findChild<TDoorButton*>() : nullptr;
    if (!button || !button->isEnabled()) return;
    LB_App->ensureWidgetVisible(item, 0, 0);  // where the press shows its outcome
    button->click();
}

void TFMain::DoorOpenClick(QObject* Sender) {
    if (pressing_) {
        // The pressed door itself: the rest of a double click, or impatience. Another door: its
        // turn comes when this press ends.
        const bool waits = std::any_of(waitingPresses_.begin(), waitingPresses_.end(),
                                       [&](const QPointer<QObject>& w) { return w == Sender; });
        if (!SameDoorButton(Sender, pressedButton_, pressedDoor_) && !waits) waitingPresses_.emplace_back(Sender);
        return;
    }
    if (RepeatsLastPress(Sender)) return;
    // The door this button showed, wherever another program's change has put it.
    Sender = DoorButtonNow(Sender);
    if (!Sender) {
        ReportDoorGone("it was not opened.");
        return;
    }
    if (!ConfirmPress(Sender)) return;
    // Looked for again in one step of the store with the reading of its values (the question may
    // have waited), so no change comes between them.
    std::optional<RegistryTransaction> step;
    BeginDoorListStep(step);
    Sender = DoorButtonNow(Sender);
    if (!Sender) {
        step.reset();
        ReportDoorGone("it was not opened.");
        return;
    }
    BeginPress(Sender);
    try {
        DoorOpening opening;
        {
            TAPIRegistry reg(registry_folder, true);
            // The door as one state of the settings: what is sent is what is journalled.
            const DoorValues values(reg, pressedDoor_);
            try {
                press_ = PressOf(pressedDoor_, values.Door(pressedDoor_), press_.pressedAt);
            } catch (const std::exception&) {
                // A name that can't be read never stopped a press; the journal goes without it.
                press_.address = reg.ReadString(DoorIpValueName(pressedDoor_));
            }
            pressedDoorAddress_ = press_.address;
            opening = DoorOpeningOf(values, pressedDoor_);
        }
        if (step) step->Commit();  // nothing written: it only ends the step before the connection
        step.reset();
        wsc->SetRemoteHost(opening.host);
        wsc->SetRemotePort(kDoorControllerPort);
        SetTagString(TimerDoorOpen, QString::fromStdString(opening.command));
        // A command still pending belongs to the connection that Connect is about to close: it
        // must not go out later on whatever connection is open then (or fail on none).
        TimerDoorOpen->stop();
        wsc->Connect();
    } catch (const std::exception& e) {
        step.reset();
        FailPress(e.what());
    }
}

bool TFMain::ConfirmPress(QObject* button) {
    const QPointer<QObject> guard = button;  // the question's modal loop runs events
    DoorRecord door;
    try {
        TAPIRegistry reg(registry_folder, true);
        door = ReadDoor(reg, Tag(button));
    } catch (const std::exception&) {
        return true;  // the press reads the door again and reports what fails
    }
    if (!door.confirm) return true;
    // Asked before the busy cursor: nothing is pressed until the operator says "Open".
    const DoorPress asked = PressOf(Tag(button), door);
    const bool open =
        AskQuestion("Open " + QString::fromStdString(door.name) + "?", QStringLiteral("Open"), QStringLiteral("Cancel"));
    if (!open) JournalPress(asked, PressOutcome::Cancelled, {}, PressingProgram());
    return open && guard;
}

void TFMain::JournalThisPress(PressOutcome outcome, const std::string& failure) {
    JournalPress(press_, outcome, failure, PressingProgram());
}

void TFMain::wscConnected(QObject* /*Sender*/, int /*StatusCode*/, const std::string& /*Description*/) {
    TimerDoorOpen->start();
}

void TFMain::wscDisconnected(QObject* /*Sender*/, int /*StatusCode*/, const std::string& /*Description*/) {}

void TFMain::TimerDoorOpenTimer(QObject* /*Sender*/) {
    TimerDoorOpen->stop();
    if (!pressing_) return;  // the press ended with its window
    // A controller that resets the connection instead of reading the command fails here, and is
    // reported as every other failed press.
    try {
        wsc->SendText(TagString(TimerDoorOpen).toStdString());
        if (wsc->Connected()) wsc->Disconnect();
    } catch (const std::exception& e) {
        FailPress(e.what());
        return;
    }
    EndPress(true);
    PressNextWaiting();
}

void TFMain::BeginPress(QObject* button) {
    pressing_ = true;
    pressedButton_ = button;
    pressedDoor_ = Tag(button);
    pressedDoorAddress_.clear();
    press_ = PressOf(pressedDoor_, {});
    // Connect keeps the UI thread until the controller answers (at most 3 s): the cursor tells.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFMain::EndPress(bool delivered) {
    if (!pressing_) return;
    pressing_ = false;
    QApplication::restoreOverrideCursor();
    if (delivered) JournalThisPress(PressOutcome::Delivered);
    if (auto* button = qobject_cast<TDoorButton*>(pressedButton_); delivered && button) button->ShowConfirmation();
    lastButton_ = pressedButton_;
    lastDoor_ = pressedDoor_;
    pressedButton_ = nullptr;
    sinceLastPress_.start();
}

void TFMain::FailPress(const std::string& reason) {
    const auto* button = qobject_cast<const TDoorButton*>(pressedButton_);
    QString door = button ? button->Caption() : QString("Door %1").arg(pressedDoor_);
    if (!pressedDoorAddress_.empty()) door += " at " + QString::fromStdString(pressedDoorAddress_);
    JournalThisPress(PressOutcome::Failed, "CONNECTION ERROR! " + reason);
    EndPress(false);
    // The box shows the system's text as it is; the next door waits until it is closed.
    ShowError("CONNECTION ERROR! " + QString::fromUtf8(reason.c_str()), door);
    PressNextWaiting();
}

bool TFMain::SameDoorButton(const QObject* button, const QObject* pressed, int door) {
    // The button alone is not the door: an editor row's button stands for another door after a
    // renumbering, and a renumbered row's button may stand for the door just pressed.
    return button && button == pressed && Tag(button) == door;
}

bool TFMain::RepeatsLastPress(const QObject* button) const {
    return SameDoorButton(button, lastButton_, lastDoor_) && sinceLastPress_.isValid() &&
           !sinceLastPress_.hasExpired(QApplication::doubleClickInterval());
}

void TFMain::PressNextWaiting() {
    QTimer::singleShot(0, this, [this] {
        while (!pressing_ && !waitingPresses_.empty()) {
            const QPointer<QObject> next = waitingPresses_.front();
            waitingPresses_.pop_front();
            if (auto* w = qobject_cast<QWidget*>(next.data()); w && w->isEnabled()) {
                DoorOpenClick(w);
                return;  // the rest wait for this one
            }
        }
    });
}
