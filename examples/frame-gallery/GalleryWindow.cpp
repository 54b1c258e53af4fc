#include "GalleryWindow.h"

#include "widgets/ControlTags.h"
#include "widgets/MessageSeam.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/TListBox.h"

#include <QCloseEvent>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

GalleryWindow::GalleryWindow(bool accessControl)
    : pages_(new QStackedWidget(this)), frame_(new TFAppConfig) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    // The frame was created without a parent; addWidget gives it one, so it is deleted with the
    // window. Added first, it gets index 0, which the back button and closeEvent rely on.
    pages_->addWidget(frame_);

    auto* hostPage = new QWidget;
    auto* hostLayout = new QVBoxLayout(hostPage);
    auto* note = new QLabel(tr("The host program's own page.\n"
                               "The frame's navigation button leads here."));
    note->setAlignment(Qt::AlignCenter);
    auto* back = new QPushButton(tr("<< Back to the configuration"));
    hostLayout->addWidget(note, 1);
    hostLayout->addWidget(back, 0, Qt::AlignLeft);
    // Added second, so its index is 1, the number the frame's button switches to. A page inserted
    // before it would shift that.
    pages_->addWidget(hostPage);

    // First thing, before any builder: caption, geometry, BioStar 2 client and login test.
    const bool confirmed = frame_->Inicialitzar(this, accessControl, 560, 800);
    AddOneRowOfEveryBuilder();
    // The rows exist in both cases. On false they are not shown from here, nor is
    // P_AccesAplicacio.
    if (confirmed) {
        // The rows are built hidden; show them under the connection panel.
        for (TListBoxItem* row : frame_->lbiSettings) row->show();
        frame_->P_AccesAplicacio->show();
    }

    connect(frame_->Btn_AccesAplicacio, &QPushButton::clicked, this,
            Guarded([this](auto&&...) { pages_->setCurrentIndex(1); }));
    connect(back, &QPushButton::clicked, this,
            Guarded([this](auto&&...) { pages_->setCurrentIndex(0); }));
}

void GalleryWindow::AddOneRowOfEveryBuilder() {
    frame_->API_Field("gallery-name", "Site name", "Main entrance", false);
    frame_->API_Field("gallery-secret", "Site password", "", true);
    frame_->API_FieldNumeric("gallery-port", "Controller port", "65442", 5);
    frame_->API_FieldBool("gallery-log", "Logging", "Write a log of every door press", true);
    // The path is joined with "/" and then converted to the platform's separators: on Windows,
    // C:/Temp gives C:\Temp\gallery\export.csv. Only text is composed here; no folder is created.
    frame_->API_OpenDialogField("gallery-export", "Export file",
                                QDir::toNativeSeparators(QDir::tempPath() + "/gallery/export.csv")
                                    .toStdString(),
                                OD_File);
    frame_->API_OpenDialogField("gallery-folder", "Photo folder",
                                QDir::toNativeSeparators(QDir::tempPath() + "/gallery").toStdString(),
                                OD_Directory);
    frame_->API_FieldCombobox("gallery-mode", "Card mode", "Wiegand 26", "Wiegand 26;Wiegand 34;CSN");
    frame_->TimerPeriodically_Afegir("gallery-sync", "Synchronise users", 1, 0, true,
                                     "gallery-sync-enabled", true, 6, 30);
    frame_->TimerRepeatedly_Afegir("gallery-poll", "Poll the event log", 0, 5);

    // The credential editors and the endpoint list. The account "Test" buttons only say which
    // account they stand for; a real host would try the account's credentials.
    frame_->API_BasicAuthenticator(
        "gallery-webhook", "Web service", "Basic;Digest", 40,
        "The door events are posted to this address with the user name and password given.",
        "-url", "URL", "-username", "User name", "-password", "Password");
    frame_->API_OAuth2("gallery-oauth", "OAuth 2 client", "https://auth.example.com/oauth2/token",
                       "client_credentials");
    // The callback captures nothing: tr is static, and the account number comes from the tag of
    // the sender it is given.
    frame_->API_Multi_OAuth2(
        "gallery-accounts", "Cloud accounts",
        [](QObject* sender) {
            ShowMessage(tr("Account %1 would be tested now.").arg(Tag(sender)));
        },
        "https://cloud.example.com/api/", true);
    frame_->API_Multi_APIKey("gallery-keys", "API keys", "https://api.example.com/", true);
    frame_->API_Multi_IPPort("gallery-devices", "Door controllers", "Entry;Exit", true);
    // Its user-group pickers read the groups of the server the connection panel logged in to.
    frame_->API_Multi_APIurl("gallery-endpoints", "Attendance endpoints",
                             "[user_id] and [datetime;format] are replaced when the endpoint is called.");

    // A free panel: the host places its own controls on it.
    TListBoxItem* panel = frame_->API_Panel("About this gallery", 48);
    auto* text = new QLabel(tr("One row of every builder; each change is stored at once."), panel);
    // Placed by hand without a layout: the label ends at x 464 and y 42, and a longer text would
    // be cut off instead of widening it.
    text->setGeometry(16, 24, 448, 18);
    frame_->LB_components->AddItem(panel);
}

void GalleryWindow::ScrollTo(const QString& header) {
    // Rows without a label named "header" are passed over, and the first match wins when headers
    // repeat. The whole text must match: "api keys" finds "API keys", "API" alone does not.
    for (TListBoxItem* row : frame_->lbiSettings) {
        auto* label = row->findChild<QLabel*>("header");
        if (label && label->text().compare(header, Qt::CaseInsensitive) == 0) {
            // The scroll bar clamps the value to its range, so a row near the end of the list can
            // stop below the top.
            frame_->LB_components->verticalScrollBar()->setValue(row->y());
            return;
        }
    }
}

void GalleryWindow::closeEvent(QCloseEvent* event) {
    // An exception must not leave a Qt event handler, so a failure in Tancar is reported here. The
    // event is accepted afterwards either way, and the window still closes.
    try {
        frame_->Tancar(this, pages_->currentIndex() == 0);
    } catch (const std::exception& e) {
        ReportUnhandledException(e);
    }
    event->accept();
}
