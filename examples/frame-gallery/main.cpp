// frame-gallery: hosts the configuration frame with one row of every builder; `--help` lists the
// options. Exit status 0; 1 when the screenshot can't be written; 2 when the command line is wrong.

#include "GalleryWindow.h"

#include "app/Parameters.h"
#include "widgets/MessageSeam.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: frame-gallery [--bs2-panel] [--scroll-to HEADER] [--screenshot FILE]\n"
    "Shows the configuration frame as a host program embeds it, with one settings row of every\n"
    "builder; each change is stored at once.\n"
    "\n"
    "  --bs2-panel          start with the BioStar 2 connection panel, as a host that talks to a\n"
    "                       BioStar 2 server does: the frame tests the stored login at once and\n"
    "                       shows the rows only when it succeeds (else the panel alone, headed\n"
    "                       UNAVAILABLE, until a test from the panel succeeds)\n"
    "  --scroll-to HEADER   scroll the rows so that the row headed HEADER (any case) is on top\n"
    "  --screenshot FILE    save a picture of the window once it is shown, then quit\n"
    "  --help               show this text and exit\n"
    "\n"
    "Settings: the folder SYSTEM\\CurrentControlSet\\Services\\BS2_FrameGallery of the current\n"
    "user's hive, the file named by BS2_REGISTRY or else\n"
    "${XDG_CONFIG_HOME:-~/.config}/korvix-bs2/hkcu.db.\n";

struct Options {
    bool accessControl = false;
    QString scrollTo;
    QString screenshot;
};

// Reads the options left once Qt has taken its own (-platform and so on). False, with the
// message printed, when one is unknown or lacks its value.
bool ReadOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--bs2-panel") == 0) {
            options.accessControl = true;
        } else if (std::strcmp(arg, "--scroll-to") == 0 && hasValue) {
            options.scrollTo = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--screenshot") == 0 && hasValue) {
            options.screenshot = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "frame-gallery: unknown option or missing value: %s\n%s", arg, kUsage);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before the application object, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    TApplication app(argc, argv);
    Options options;
    if (!ReadOptions(argc, argv, options)) return 2;
    SetAppIdentity("FrameGallery", "Frame Gallery", "V.1.0.0", ">> Host program pages >>");
    QApplication::setApplicationDisplayName("Frame Gallery");

    GalleryWindow window(options.accessControl);
    window.show();
    if (!options.scrollTo.isEmpty()) {
        // Once the list is laid out.
        QTimer::singleShot(300, &window, [&] { window.ScrollTo(options.scrollTo); });
    }
    if (!options.screenshot.isEmpty()) {
        QTimer::singleShot(800, &window, [&] {
            if (!window.grab().save(options.screenshot)) {
                std::fprintf(stderr, "frame-gallery: can't write %s\n", qPrintable(options.screenshot));
                QApplication::exit(1);
                return;
            }
            window.close();
        });
    }
    return app.exec();
}
