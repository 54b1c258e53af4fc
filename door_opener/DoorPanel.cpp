// The door panel: one large button per stored door, and the press that sends a door controller
// its relay command.

#include "door_opener/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "config_frame/ControlTags.h"
#include "config_frame/MessageSeam.h"
#include "config_frame/TListBox.h"
#include "door_opener/DoorList.h"
#include "door_opener/RelayCommand.h"
#include "door_opener/DoorButton.h"
#include "door_opener/DoorButtonList.h"
#include "platform/tcp/TcpClient.h"

#include <QApplication>
#include <QTimer>

#include <optional>
#include <vector>

namespace {
constexpr int kPanelFontPixels = 20;
}  // namespace

void TFMain::BuildDoorPanel() {
    std::vector<std::string> names;  // the name of door n at n
    bool opened = false;
    std::optional<std::string> failure;
    try {
        TAPIRegistry reg(registry_folder, true);
        opened = true;
        for (int n = 0;; ++n) {
            if (reg.ReadString(DoorIpValueName(n)).empty()) break;
            names.push_back(reg.ReadString(DoorNameValueName(n)));
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (opened) ShowDoorButtons(names);  // the doors read before a failure stay shown
    if (failure) ShowError("Error on configuration parameters: " + QString::fromStdString(*failure));
}

void TFMain::ShowDoorButtons(const std::vector<std::string>& names) {
    LB_App->Reset(static_cast<int>(names.size()), [this, names](TListBoxItem* item, int n) {
        FillDoorButton(item, n, names[static_cast<std::size_t>(n)]);
    });
}

void TFMain::FillDoorButton(TListBoxItem* item, int index, const std::string& name) {
    auto* button = new TDoorButton(item);
    SetTag(button, index);
    button->SetCaption(QString::fromStdString(name.empty() ? kNoDoorName : name));
    button->setEnabled(!name.empty());
    QFont font = button->font();
    font.setPixelSize(kPanelFontPixels);
    font.setBold(true);
    button->setFont(font);
    item->DockChild(button, TListBoxItem::Dock::Client, 0, QMargins(10, 5, 10, 5));
    Wire(button, &TDoorButton::clicked, &TFMain::DoorOpenClick);
}

void TFMain::DoorOpenClick(QObject* Sender) {
    BeginPress(Sender);
    try {
        TAPIRegistry reg(registry_folder, true);
        const int n = Tag(Sender);
        wsc->SetRemoteHost(reg.ReadString(DoorIpValueName(n)));
        wsc->SetRemotePort(kDoorControllerPort);
        const std::int32_t relay = reg.ReadInteger(DoorRelayValueName(n));
        const std::int32_t openTime = reg.ReadInteger(DoorOpenTimeValueName(n));
        SetTagString(TimerDoorOpen, QString::fromStdString(BuildRelayCommand(relay, openTime)));
        // A command still pending belongs to the connection that Connect is about to close: it
        // must not go out later on whatever connection is open then (or fail on none).
        TimerDoorOpen->stop();
        wsc->Connect();
    } catch (const std::exception& e) {
        EndPress(false);
        ShowError("CONNECTION ERROR! " + QString::fromUtf8(e.what()));
    }
}

void TFMain::wscConnected(QObject* /*Sender*/, int /*StatusCode*/, const std::string& /*Description*/) {
    TimerDoorOpen->start();
}

void TFMain::wscDisconnected(QObject* /*Sender*/, int /*StatusCode*/, const std::string& /*Description*/) {}

void TFMain::TimerDoorOpenTimer(QObject* /*Sender*/) {
    TimerDoorOpen->stop();
    // Ends the press on every way out; a failure then goes on to the default error report.
    struct TPressEnd {
        TFMain* window;
        bool delivered = false;
        ~TPressEnd() { window->EndPress(delivered); }
    } end{this};
    wsc->SendText(TagString(TimerDoorOpen).toStdString());
    if (wsc->Connected()) wsc->Disconnect();
    end.delivered = true;
}

void TFMain::BeginPress(QObject* button) {
    pressedButton_ = qobject_cast<TDoorButton*>(button);
    if (pressing_) return;  // a press still pending: one busy cursor for both
    pressing_ = true;
    // Connect keeps the UI thread until the controller answers (at most 3 s): the cursor tells.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFMain::EndPress(bool delivered) {
    if (!pressing_) return;
    pressing_ = false;
    QApplication::restoreOverrideCursor();
    if (delivered && pressedButton_) pressedButton_->ShowConfirmation();
    pressedButton_ = nullptr;
}
