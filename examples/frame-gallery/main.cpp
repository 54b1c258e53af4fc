// frame-gallery: hosts the configuration frame with the BioStar 2 panel on (tested against the
// server its settings name) and one row of every builder.
//
//   frame-gallery [--panel-off] [--scroll-to HEADER] [--screenshot FILE]
// --panel-off   starts the frame as the door opener does, without the connection panel.
// --scroll-to   scrolls the rows so that the row headed HEADER (any case) is at the top.
// --screenshot  saves a picture of the window once it is shown, then quits (for the docs).

#include "GalleryWindow.h"

#include "app/Parameters.h"
#include "widgets/MessageSeam.h"

#include <QTimer>

#include <cstring>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    SetAppIdentity("FrameGallery", "Frame Gallery", "V.1.0.0", ">> Host program pages >>");
    QApplication::setApplicationDisplayName("Frame Gallery");

    bool accessControl = true;
    QString screenshot;
    QString scrollTo;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--panel-off") == 0)
            accessControl = false;
        else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshot = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--scroll-to") == 0 && i + 1 < argc)
            scrollTo = QString::fromLocal8Bit(argv[++i]);
    }

    GalleryWindow window(accessControl);
    window.show();
    if (!scrollTo.isEmpty()) {
        // Once the list is laid out.
        QTimer::singleShot(300, &window, [&] { window.ScrollTo(scrollTo); });
    }
    if (!screenshot.isEmpty()) {
        QTimer::singleShot(800, &window, [&] {
            window.grab().save(screenshot);
            window.close();
        });
    }
    return app.exec();
}
