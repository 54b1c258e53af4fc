// The door panel: one large button per stored door, and the press that sends a door controller
// its relay command.

#include "door_opener/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "config_frame/ControlTags.h"
#include "config_frame/MessageSeam.h"
#include "door_opener/DoorList.h"
#include "door_opener/RelayCommand.h"
#include "door_opener/RowListBox.h"
#include "platform/tcp/TcpClient.h"

#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kPanelFontPixels = 20;
}  // namespace

void TFMain::BuildDoorPanel() {
    LB_App->BeginUpdate();
    try {
        TAPIRegistry reg(registry_folder, true);
        LB_App->Clear();
        for (int n = 0;; ++n) {
            if (reg.ReadString(DoorIpValueName(n)).empty()) break;
            const std::string name = reg.ReadString(DoorNameValueName(n));

            auto* item = new TRowListItem(kDoorRowHeight);
            auto* button = new QPushButton(item);
            SetTag(button, n);
            button->setText(QString::fromStdString(name.empty() ? kNoDoorName : name));
            button->setEnabled(!name.empty());
            QFont font = button->font();
            font.setPixelSize(kPanelFontPixels);
            font.setBold(true);
            button->setFont(font);
            item->SetFillChild(button, QMargins(10, 5, 10, 5));
            Wire(button, &QPushButton::clicked, &TFMain::DoorOpenClick);
            LB_App->AddObject(item);
        }
    } catch (const std::exception& e) {
        LB_App->EndUpdate();
        ShowMessage("Error on configuration parameters: " + QString::fromUtf8(e.what()));
        return;
    }
    LB_App->EndUpdate();
}

void TFMain::DoorOpenClick(QObject* Sender) {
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
        ShowMessage("CONNECTION ERROR! " + QString::fromUtf8(e.what()));
    }
}

void TFMain::wscConnected(QObject* /*Sender*/, int /*StatusCode*/, const std::string& /*Description*/) {
    TimerDoorOpen->start();
}

void TFMain::wscDisconnected(QObject* /*Sender*/, int /*StatusCode*/, const std::string& /*Description*/) {}

void TFMain::TimerDoorOpenTimer(QObject* /*Sender*/) {
    TimerDoorOpen->stop();
    wsc->SendText(TagString(TimerDoorOpen).toStdString());
    if (wsc->Connected()) wsc->Disconnect();
}
