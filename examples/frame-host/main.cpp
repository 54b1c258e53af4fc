// frame-host: the smallest program that embeds the configuration frame. Page 0 is the frame with
// one settings row; its navigation button leads to page 1, the program's own page.

#include "app/Parameters.h"
#include "config_frame/TFAppConfig.h"
#include "widgets/MessageSeam.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

class HostWindow : public QWidget {
public:
    HostWindow() : pages_(new QStackedWidget(this)), frame_(new TFAppConfig) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pages_);
        pages_->addWidget(frame_);
        pages_->addWidget(new QLabel("The program's own page."));

        // First, before any row: caption, geometry, the BioStar 2 client (panel off here).
        frame_->Inicialitzar(this, false, 480, 360);
        frame_->API_Field("site-name", "Site name", "Main entrance", false);
        frame_->VisualitzarSettings(false, true);  // the rows and the navigation button
        connect(frame_->Btn_AccesAplicacio, &QPushButton::clicked, this,
                Guarded([this](auto&&...) { pages_->setCurrentIndex(1); }));
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        try {
            frame_->Tancar(this, true);  // stores the geometry, frees the frame's rows and client
        } catch (const std::exception& e) {
            ReportUnhandledException(e);
        }
        event->accept();
    }

private:
    QStackedWidget* pages_;
    TFAppConfig* frame_;
};

int main(int argc, char** argv) {
    TApplication app(argc, argv);  // shows an uncaught error in a message box, as the frame expects
    SetAppIdentity("FrameHost", "Frame Host", "V.1.0.0", ">> Program >>");
    HostWindow window;
    window.show();
    return app.exec();
}
