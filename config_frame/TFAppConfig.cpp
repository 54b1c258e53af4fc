#include "config_frame/TFAppConfig.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bs2_api/TDM_BS2API.h"
#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "config_frame/WindowGeometry.h"
#include "platform/base/Exception.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {
TFAppConfig::THaltProcess& HaltProcess() {
    static TFAppConfig::THaltProcess halt;
    return halt;
}

TFAppConfig::TBS2ClientSetup& BS2ClientSetup() {
    static TFAppConfig::TBS2ClientSetup setup;
    return setup;
}

void Halt(int exitCode) {
    if (HaltProcess()) {
        HaltProcess()(exitCode);
        return;
    }
    // At once: nothing of the session is saved, and no static or Qt destructor runs on a
    // half-built window.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
}  // namespace

TFAppConfig::THaltProcess TFAppConfig::SetHaltProcess(THaltProcess halt) {
    return std::exchange(HaltProcess(), std::move(halt));
}
TFAppConfig::TBS2ClientSetup TFAppConfig::SetBS2ClientSetup(TBS2ClientSetup setup) {
    return std::exchange(BS2ClientSetup(), std::move(setup));
}

TFAppConfig::TFAppConfig(QWidget* parent) : QFrame(parent) {
    resize(528, 572);  // design size; the host stretches the frame
    // The row coordinates were laid out for a 12-pixel font.
    QFont base = font();
    base.setPixelSize(12);
    setFont(base);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    LB_components = new TListBox(this);
    LB_components->setObjectName("LB_components");
    layout->addWidget(LB_components, 1);

    P_service = new QWidget(this);
    P_service->setObjectName("P_service");
    P_service->setFixedHeight(48);
    layout->addWidget(P_service);

    P_AccesAplicacio = new QWidget(this);
    P_AccesAplicacio->setObjectName("P_AccesAplicacio");
    P_AccesAplicacio->setFixedHeight(36);
    auto* nav = new QHBoxLayout(P_AccesAplicacio);
    nav->setContentsMargins(16, 7, 0, 7);
    Btn_AccesAplicacio = new QPushButton(P_AccesAplicacio);
    Btn_AccesAplicacio->setObjectName("Btn_AccesAplicacio");
    Btn_AccesAplicacio->setFixedWidth(289);
    nav->addWidget(Btn_AccesAplicacio);
    nav->addStretch(1);
    layout->addWidget(P_AccesAplicacio);

    // The BioStar 2 panel and the service panel's controls are made when first needed
    // (EnsureBs2Panel, BuildServicePanel): a program that starts with them off never pays for
    // their widgets, style sheets and theme icon. P_service itself exists from the start, empty
    // and hidden; it is shown only by the frame's own rules and only when service_panel_enabled.
    P_service->hide();
}

void TFAppConfig::EnsureBs2Panel() {
    if (LBI_bs2_api) return;
    BuildBs2Panel();
    // First in the list, before any row a host added meanwhile.
    LB_components->InsertItem(0, LBI_bs2_api);
    if (Bs2NotNeeded) {
        SetTag(LBI_bs2_api, 1);
        LBI_bs2_api->hide();
    }
}

// Out of line, where TDM_BS2API is complete; a host that never reached Tancar frees the client
// here.
TFAppConfig::~TFAppConfig() = default;

bool TFAppConfig::Inicialitzar(QWidget* cform, bool activar_control_acces, int def_width,
                               int def_height, TFAppConfig_AccesAplicacio _AccesAplicacio) {
    AccesAplicacio = std::move(_AccesAplicacio);
    cform->setWindowTitle(QString::fromStdString(app_name + " (" + app_version + ")"));
    Btn_AccesAplicacio->setText(QString::fromStdString(app_access_caption));
    gAPI = std::make_unique<TDM_BS2API>(this);
    if (BS2ClientSetup()) BS2ClientSetup()(*gAPI);
    lbiSettings.clear();

    try {
        TAPIRegistry reg(registry_folder, true);
        RestoreWindowGeometry(reg, cform, "", def_width, def_height);
        if (activar_control_acces) {
            Bs2NotNeeded = false;
            EnsureBs2Panel();
            LoadBs2Panel(reg);
        } else {
            Bs2NotNeeded = true;
            if (LBI_bs2_api) {
                SetTag(LBI_bs2_api, 1);
                LBI_bs2_api->hide();
            }
            if (service_panel_enabled) Btn_ServiceClick(nullptr);
        }
    } catch (...) {
        ShowError(QString::fromStdString("\"" + app_name + "\" must be executed as Administrator !"));
        Halt(EXIT_FAILURE);
        return false;  // only reached when a test's halt returns
    }

    const bool result = Bs2NotNeeded || Tag(LBI_bs2_api) == 1;
    if (!result) VisualitzarSettings(activar_control_acces, false);
    return result;
}

void TFAppConfig::GravarMidaFinestra(QWidget* cform) {
    TAPIRegistry reg(registry_folder, true);
    WriteWindowGeometry(reg, cform, "");
}

void TFAppConfig::Tancar(QWidget* cform, bool _gravar_mida_finestra) {
    bool failed = false;
    std::string message;
    try {
        WaitForServiceWorkers();
        if (_gravar_mida_finestra) GravarMidaFinestra(cform);
    } catch (const std::exception& e) {
        failed = true;
        message = e.what();
    } catch (...) {
        failed = true;
        message = "Unknown error";
    }
    gAPI.reset();
    for (TListBoxItem* row : lbiSettings) delete row;
    lbiSettings.clear();
    if (failed) throw Exception(message);
}

void TFAppConfig::VisualitzarSettings(bool activar_control_acces, bool show_components) {
    if (service_panel_enabled && !activar_control_acces) BuildServicePanel();
    if (activar_control_acces) {
        EnsureBs2Panel();
        P_AccesAplicacio->hide();
        P_service->hide();
        SetSettingsItemsVisible(true, false);
    } else {
        P_AccesAplicacio->show();
        P_service->setVisible(service_panel_enabled);
        SetSettingsItemsVisible(false, show_components || service_panel_enabled);
    }
}

void TFAppConfig::SetSettingsItemsVisible(bool bs2_visible, bool others_visible) {
    for (int i = 0; i < LB_components->Count(); ++i) {
        TListBoxItem* item = LB_components->ItemByIndex(i);
        item->setVisible(item == LBI_bs2_api ? bs2_visible : others_visible);
    }
}
