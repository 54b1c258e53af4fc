#include "door_opener/window/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "door_opener/core/DoorOpenerIdentity.h"
#include "door_opener/core/RelayCommand.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/Icons.h"
#include "door_opener/window/PageControl.h"
#include "platform/base/Exception.h"
#include "platform/registry/Registry.h"
#include "platform/tcp/TcpClient.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace {
// The panel's geometry set: the page's name, "_", the word.
constexpr const char* kPanelGeometryPrefix = "TI_Aplicacio_";
constexpr int kDoorListPollMs = 500;
}  // namespace

TFMain::TFMain(QWidget* parent)
    : QWidget(parent), wsc(std::make_unique<TTcpClient>()), addIcon_(AddItemIcon(palette())), deleteIcon_(DeleteItemIcon(palette())) {
    setObjectName("FMain");
    resize(672, 596);  // design client size; Inicialitzar replaces it

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    TC = new TPageControl(this);
    TC->setObjectName("TC");
    layout->addWidget(TC);

    TI_config = new QWidget;
    TI_config->setObjectName("TI_config");
    auto* configLayout = new QVBoxLayout(TI_config);
    configLayout->setContentsMargins(0, 0, 0, 0);
    FAppConfig = new TFAppConfig(TI_config);
    FAppConfig->setObjectName("FAppConfig");
    configLayout->addWidget(FAppConfig);
    TC->AddPage(TI_config);

    TI_settings = new QWidget;
    TI_settings->setObjectName("TI_settings");
    BuildSettingsPage();
    TC->AddPage(TI_settings);

    TI_Aplicacio = new QWidget;
    TI_Aplicacio->setObjectName("TI_Aplicacio");
    BuildPanelPage();
    TC->AddPage(TI_Aplicacio);

    Wire(FAppConfig->Btn_AccesAplicacio, &QPushButton::clicked, &TFMain::VisualitzaSettings);

    FormCreate(this);
}

TFMain::~TFMain() {
    if (pressing_) JournalThisPress(PressOutcome::Failed, "The window closed before the command was sent.");
    EndPress(false);  // a press still pending when the window goes leaves no busy cursor behind
}

void TFMain::FormCreate(QObject* /*Sender*/) {
    // No platform window before the geometry is restored: a position set before it exists places
    // the frame's corner, which is what is stored (WindowGeometry.h).
    SetDoorOpenerIdentity();
    L_aplicacio_header->setText("ORMEL DOOR OPENER CONFIGURATION");

    // Reset to "no page" before TCChange is attached, so the reset loads no geometry.
    TC->SetTabIndex(-1);
    connect(TC, &TPageControl::Change, this, Guarded([this] { TCChange(TC); }));

    wsc->SetTimeout(kPressTimeoutSeconds);
    TimerDoorOpen->stop();

    // Changes that another program makes to the door list show on the page within this period.
    doorListWatch_ = std::make_unique<RegistryChangeWatch>(std::string(TAPIRegistry::kFolderPrefix) + registry_folder);
    doorListPoll_ = new QTimer(this);
    doorListPoll_->setObjectName("doorListPoll");
    doorListPoll_->setInterval(kDoorListPollMs);
    connect(doorListPoll_, &QTimer::timeout, this, Guarded([this](auto&&...) { FollowDoorListChanges(); }));
    doorListPoll_->start();

    if (FAppConfig->Inicialitzar(this, false, 550, 605))
        VisualitzaAplicacio(this);
    else
        TC->SetActiveTab(TI_config);
}

void TFMain::TCChange(QObject* /*Sender*/) {
    // Each page set from its own values: the page's rectangle, then its state (no clamping to
    // the desktop here; a size larger than the work area is still shrunk to fit).
    TAPIRegistry reg(registry_folder, true);
    const std::string prefix = TC->ActiveTab() == TI_Aplicacio ? kPanelGeometryPrefix : "";
    ApplyGeometryValues(this, ReadGeometryValues(reg, prefix));
}

void TFMain::imgConfigClick(QObject* /*Sender*/) {
    FAppConfig->VisualitzarSettings(false, false);
    TC->SetActiveTab(TI_config);
}

void TFMain::VisualitzaSettings(QObject* /*Sender*/) {
    BuildDoorSettings();
    TC->SetActiveTab(TI_settings);
}

void TFMain::VisualitzaAplicacio(QObject* /*Sender*/) {
    BuildDoorPanel();
    TC->SetActiveTab(TI_Aplicacio);
}

void TFMain::FormClose(QObject* /*Sender*/) {
    if (closed_) return;  // the frame must not be used after Tancar
    closed_ = true;
    const bool onPanel = TC->ActiveTab() == TI_Aplicacio;
    // Each step reports its own failure and the next one still runs: the program can always be
    // quit, and the frame is always shut down.
    if (onPanel) {
        try {
            TAPIRegistry reg(registry_folder, true);
            WriteWindowGeometry(reg, this, kPanelGeometryPrefix);
        } catch (const std::exception& e) {
            ReportUnhandledException(e);
        }
    }
    try {
        FAppConfig->Tancar(this, !onPanel);
    } catch (const std::exception& e) {
        ReportUnhandledException(e);
    }
}

void TFMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) DrawIcons();
}

void TFMain::closeEvent(QCloseEvent* event) {
    FormClose(this);
    event->accept();
}

void TFMain::keyPressEvent(QKeyEvent* event) {
    if (TC->ActiveTab() == TI_Aplicacio && LB_App->TypeAhead(event)) return;
    QWidget::keyPressEvent(event);
}
