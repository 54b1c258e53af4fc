// The companion-service panel P_service: its controls. The create/start/stop logic and the
// worker thread belong with the service manager.

#include "config_frame/TFAppConfig.h"

#include "config_frame/MessageSeam.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>

void TFAppConfig::BuildServicePanel() {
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

void TFAppConfig::Btn_ServiceClick(QObject* /*Sender*/) {}

void TFAppConfig::GestioServeiTerminate(QObject* /*Sender*/) {}

void TFAppConfig::WaitForServiceWorkers() {}
