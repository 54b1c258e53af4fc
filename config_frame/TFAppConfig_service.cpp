// The companion-service panel P_service: shows whether the program's service exists and runs,
// and creates, starts or stops it on a worker thread (TThreadGestioServei). UI thread only; the
// panel shows no error message: a service it can't read shows as missing.

#include "config_frame/TFAppConfig.h"

#include "Generics/ServiceManager/TServiceManager.h"
#include "app/Parameters.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "config_frame/TThreadGestioServei.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

QString ServiceStateText(TServiceState state) {
    switch (state) {
    case TServiceState::ssStopped:
        return "Stopped";
    case TServiceState::ssStartPending:
        return "Start Pending";
    case TServiceState::ssStopPending:
        return "Stop Pending";
    case TServiceState::ssRunning:
        return "Running";
    case TServiceState::ssContinuePending:
        return "Continue Pending";
    case TServiceState::ssPausePending:
        return "Pause Pending";
    case TServiceState::ssPaused:
        return "Paused";
    }
    return "---";
}

// The sentence that follows app_key.
std::string ServiceStateMessage(TServiceState state) {
    switch (state) {
    case TServiceState::ssStopped:
        return " service has been stopped.";
    case TServiceState::ssStartPending:
        return " service is pending to start.";
    case TServiceState::ssStopPending:
        return " service is pending to stop.";
    case TServiceState::ssRunning:
        return " service has been started.";
    case TServiceState::ssContinuePending:
        return " service is still pending.";
    case TServiceState::ssPausePending:
        return " service is pending to pause.";
    case TServiceState::ssPaused:
        return " service is paused.";
    }
    return "";
}

}  // namespace

void TFAppConfig::BuildServicePanel() {
    if (E_Service) return;
    // The theme icon costs thousands of file look-ups: one more reason to build this only when
    // the panel is used.
    auto* icon = new QLabel(P_service);
    icon->setObjectName("ServiceIcon");
    icon->setGeometry(7, 0, 50, 48);
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(49, 47));

    QFont font11 = P_service->font();
    font11.setPixelSize(11);

    E_Service = new QLineEdit("---", P_service);
    E_Service->setObjectName("E_Service");
    E_Service->setGeometry(64, 13, 225, 22);
    E_Service->setReadOnly(true);
    E_Service->setEnabled(false);
    E_Service->setFont(font11);

    E_Service_Status = new QLineEdit("---", P_service);
    E_Service_Status->setObjectName("E_Service_Status");
    E_Service_Status->setGeometry(296, 13, 97, 22);
    E_Service_Status->setReadOnly(true);
    E_Service_Status->setEnabled(false);
    E_Service_Status->setFont(font11);
    E_Service_Status->setAlignment(Qt::AlignCenter);

    Btn_Service = new QPushButton("---", P_service);
    Btn_Service->setObjectName("Btn_Service");
    Btn_Service->setGeometry(400, 13, 64, 22);
    connect(Btn_Service, &QPushButton::clicked, this,
            Guarded([this](auto&&...) { Btn_ServiceClick(Btn_Service); }));

    auto* indicator = new QProgressBar(P_service);
    indicator->setObjectName("AIndicator_ActualitzarServei");
    indicator->setRange(0, 0);  // busy: animated while shown
    indicator->setTextVisible(false);
    indicator->setGeometry(413, 2, 38, 38);
    indicator->hide();
    AIndicator_ActualitzarServei = indicator;
}

void TFAppConfig::Btn_ServiceClick(QObject* Sender) {
    BuildServicePanel();
    AIndicator_ActualitzarServei->setEnabled(false);
    AIndicator_ActualitzarServei->hide();
    Btn_Service->setEnabled(true);

    const auto setRowsEnabled = [this](bool enabled) {
        for (TListBoxItem* row : lbiSettings) row->setEnabled(enabled);
    };
    try {
        TServiceManager manager;  // one per refresh, freed at its end
        manager.SetActive(true);
        const TServiceState state = manager.GetServiceByName(service_name).State();
        if (Sender != nullptr) {
            if (state == TServiceState::ssStopped) StartServiceWorker("start");
            else if (state == TServiceState::ssRunning) StartServiceWorker("stop");
        }
        // The state before the action: the refresh at the worker's end shows the new one.
        E_Service_Status->setText(ServiceStateText(state));
        E_Service->setText(QString::fromStdString(app_key + ServiceStateMessage(state)));
        const bool running = state == TServiceState::ssRunning;
        Btn_Service->setText(running ? "Stop" : "Start");
        // The settings can't be changed while the service runs.
        setRowsEnabled(!running);
    } catch (...) {
        // Typically "Service not found"; also a service control manager that can't be read.
        if (Sender != nullptr) {
            StartServiceWorker("create");
        } else {
            E_Service_Status->setText("Not Exist");
            E_Service->setText(QString::fromStdString(app_key + " service not created."));
            Btn_Service->setText("Create");
            setRowsEnabled(true);
        }
    }
}

void TFAppConfig::StartServiceWorker(const std::string& accio) {
    AIndicator_ActualitzarServei->show();
    AIndicator_ActualitzarServei->setEnabled(true);
    Btn_Service->setEnabled(false);
    ServiceWorkers.push_back(std::make_shared<TThreadGestioServei>(
        accio, AIndicator_ActualitzarServei, Btn_Service, this,
        [this](QObject* Sender) { GestioServeiTerminate(Sender); }));
}

void TFAppConfig::GestioServeiTerminate(QObject* Sender) {
    if (ServicePanelClosed) return;
    // Release the worker that ended (its thread has returned from run()).
    const auto ended = std::find_if(ServiceWorkers.begin(), ServiceWorkers.end(),
                                    [Sender](const auto& worker) { return worker.get() == Sender; });
    if (ended != ServiceWorkers.end()) ServiceWorkers.erase(ended);
    Btn_ServiceClick(nullptr);
}

void TFAppConfig::WaitForServiceWorkers() {
    // Closing during a long stop or a tool run: ask a tool wait to give up, then wait for every
    // worker, so nothing it uses is freed under it.
    ServicePanelClosed = true;
    for (const auto& worker : ServiceWorkers) worker->requestInterruption();
    for (const auto& worker : ServiceWorkers) worker->wait();
    ServiceWorkers.clear();
}
