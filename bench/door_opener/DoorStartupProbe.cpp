// Start-up probe: the door opener's own start (application object, shared data module, main
// window) on the hive BS2_REGISTRY names, ending as soon as the window is first shown and painted.
// Prints "shown N" (N: door buttons) so the benchmark can time the whole process start.

#include "app/TDM_Comuns.h"
#include "config_frame/MessageSeam.h"
#include "config_frame/TListBox.h"
#include "door_opener/DoorButtonList.h"
#include "door_opener/TFMain.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    // A message box would wait for ever: fail instead.
    const ScopedMessageSink sink([](const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        std::_Exit(3);
    });
    auto comuns = std::make_unique<TDM_Comuns>();
    DM_Comuns = comuns.get();
    TFMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 2;
    QCoreApplication::processEvents();
    std::printf("shown %d\n", window.LB_App->Count());
    std::fflush(stdout);
    DM_Comuns = nullptr;
    return 0;  // no close: nothing is written to the hive
}
