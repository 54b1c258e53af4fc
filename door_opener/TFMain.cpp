#include "door_opener/TFMain.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "config_frame/ControlTags.h"
#include "config_frame/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "config_frame/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "door_opener/DoorButtonList.h"
#include "door_opener/Icons.h"
#include "door_opener/PageControl.h"
#include "door_opener/RelayCommand.h"
#include "platform/base/Exception.h"
#include "platform/tcp/TcpClient.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <optional>

namespace {
// The panel's geometry set: the page's name, "_", the word.
constexpr const char* kPanelGeometryPrefix = "TI_Aplicacio_";
constexpr std::array<const char*, 5> kGeometryWords = {"WindowState", "Left", "Top", "Width",
                                                       "Height"};
// The state goes last: moving or resizing a window ends its maximised state, so the normal
// geometry is set first and the stored state then applies over it.
constexpr std::array<std::size_t, 5> kGeometryApplyOrder = {1, 2, 3, 4, 0};
constexpr int kDoorTimeoutSeconds = 3;
constexpr int kDoorTimerIntervalMs = 100;
}  // namespace

TFMain::TFMain(QWidget* parent)
    : QWidget(parent), wsc(std::make_unique<TTcpClient>()), addIcon_(AddItemIcon()), deleteIcon_(DeleteItemIcon()) {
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

    TimerDoorOpen = new QTimer(this);
    TimerDoorOpen->setObjectName("TimerDoorOpen");
    TimerDoorOpen->setSingleShot(true);
    // Precise: the send follows the connection by 100 ms, not by "100 ms give or take 5 %".
    TimerDoorOpen->setTimerType(Qt::PreciseTimer);
    TimerDoorOpen->setInterval(kDoorTimerIntervalMs);
    Wire(TimerDoorOpen, &QTimer::timeout, &TFMain::TimerDoorOpenTimer);

    wsc->SetRemotePort(kDoorControllerPort);
    wsc->SetTimeout(kDoorTimeoutSeconds);
    // The client's events fire inside its calls, on this (the UI) thread.
    wsc->OnConnected = [this](int status, const std::string& description) {
        wscConnected(this, status, description);
    };
    wsc->OnDisconnected = [this](int status, const std::string& description) {
        wscDisconnected(this, status, description);
    };

    Wire(FAppConfig->Btn_AccesAplicacio, &QPushButton::clicked, &TFMain::VisualitzaSettings);

    FormCreate(this);
}

TFMain::~TFMain() = default;

void TFMain::BuildSettingsPage() {
    auto* page = new QVBoxLayout(TI_settings);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    L_aplicacio_header = new QLabel(TI_settings);
    L_aplicacio_header->setObjectName("L_aplicacio_header");
    L_aplicacio_header->setFixedHeight(25);
    L_aplicacio_header->setAlignment(Qt::AlignCenter);
    QFont headerFont = L_aplicacio_header->font();
    headerFont.setBold(true);
    L_aplicacio_header->setFont(headerFont);
    QPalette headerPalette = L_aplicacio_header->palette();
    headerPalette.setColor(QPalette::WindowText, Qt::red);
    L_aplicacio_header->setPalette(headerPalette);
    auto* header = new QHBoxLayout(L_aplicacio_header);
    header->setContentsMargins(3, 3, 0, 3);
    header->addStretch(1);
    imgConfig = new QToolButton(L_aplicacio_header);
    imgConfig->setObjectName("imgConfig");
    imgConfig->setAutoRaise(true);
    imgConfig->setIcon(SettingsIcon());
    imgConfig->setIconSize(QSize(17, 17));
    imgConfig->setFixedSize(19, 19);
    imgConfig->setCursor(Qt::PointingHandCursor);
    imgConfig->setToolTip("Configuration");
    header->addWidget(imgConfig);
    Wire(imgConfig, &QToolButton::clicked, &TFMain::imgConfigClick);
    page->addWidget(L_aplicacio_header);

    LB_aplicacio = new QFrame(TI_settings);
    LB_aplicacio->setObjectName("LB_aplicacio");
    auto* lists = new QVBoxLayout(LB_aplicacio);
    lists->setContentsMargins(0, 0, 0, 0);
    LB_Settings = new TListBox(LB_aplicacio);
    LB_Settings->setObjectName("LB_Settings");
    // Unlike the frame's transparent settings list: the door rows sit on the list's own base
    // colour, scroll sideways when wider than the window, and a click on a row selects it.
    LB_Settings->viewport()->setAutoFillBackground(true);
    LB_Settings->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LB_Settings->SetSelectOnPress(true);
    lists->addWidget(LB_Settings);
    page->addWidget(LB_aplicacio, 1);

    P_AccesAplicacio = new QFrame(TI_settings);
    P_AccesAplicacio->setObjectName("P_AccesAplicacio");
    P_AccesAplicacio->setFixedHeight(36);
    auto* nav = new QHBoxLayout(P_AccesAplicacio);
    nav->setContentsMargins(16, 7, 0, 7);
    Btn_AccesViewer = new QPushButton(">> App. >>", P_AccesAplicacio);
    Btn_AccesViewer->setObjectName("Btn_AccesViewer");
    Btn_AccesViewer->setFixedWidth(289);
    nav->addWidget(Btn_AccesViewer);
    nav->addStretch(1);
    Wire(Btn_AccesViewer, &QPushButton::clicked, &TFMain::VisualitzaAplicacio);
    page->addWidget(P_AccesAplicacio);
}

void TFMain::BuildPanelPage() {
    auto* page = new QVBoxLayout(TI_Aplicacio);
    page->setContentsMargins(0, 0, 0, 0);
    LB_App = new TDoorButtonList(kDoorRowHeight, TI_Aplicacio);
    LB_App->setObjectName("LB_App");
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
}

void TFMain::FormCreate(QObject* /*Sender*/) {
    // No platform window before the geometry is restored: a position set before it exists places
    // the frame's corner, which is what is stored (WindowGeometry.h).
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0",
                   ">> Door Opener Configuration >>");
    L_aplicacio_header->setText("ORMEL DOOR OPENER CONFIGURATION");

    // Reset to "no page" before TCChange is attached, so the reset loads no geometry.
    TC->SetTabIndex(-1);
    connect(TC, &TPageControl::Change, this, Guarded([this] { TCChange(TC); }));

    wsc->SetTimeout(kDoorTimeoutSeconds);
    TimerDoorOpen->stop();

    if (FAppConfig->Inicialitzar(this, false, 550, 605))
        VisualitzaAplicacio(this);
    else
        TC->SetActiveTab(TI_config);
}

void TFMain::TCChange(QObject* /*Sender*/) {
    TAPIRegistry reg(registry_folder, true);
    const std::string prefix = TC->ActiveTab() == TI_Aplicacio ? kPanelGeometryPrefix : "";
    std::array<std::optional<std::int32_t>, kGeometryWords.size()> values;
    for (std::size_t i = 0; i < kGeometryWords.size(); ++i) {
        try {
            values[i] = reg.ReadInteger(prefix + kGeometryWords[i]);
        } catch (const Exception&) {
            // Not stored (yet): this word keeps the current geometry.
        }
    }
    for (std::size_t i : kGeometryApplyOrder)
        if (values[i]) ApplyGeometryValue(this, kGeometryWords[i], *values[i]);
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

void TFMain::closeEvent(QCloseEvent* event) {
    FormClose(this);
    event->accept();
}
