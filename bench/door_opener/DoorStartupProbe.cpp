// Start-up probe: the door opener's own start as its entry makes it (application object, icon and
// desktop entry name, shared data module, main window) on the hive BS2_REGISTRY names, ending at
// its first paint (FirstPaint.h).

#include "FirstPaint.h"
#include "app/TDM_Comuns.h"
#include "widgets/MessageSeam.h"
#include "widgets/TListBox.h"
#include "door_opener/window/DoorButtonList.h"
#include "door_opener/window/ProgramIcon.h"
#include "door_opener/window/TFMain.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    UseProgramIdentity();
    // A message box would wait for ever: fail instead.
    const ScopedMessageSink sink([](const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        std::_Exit(3);
    });
    auto comuns = std::make_unique<TDM_Comuns>();
    DM_Comuns = comuns.get();
    TFMain window;
    window.show();
    const int status = RunUntilFirstPaint(window.LB_App->Count());
    DM_Comuns = nullptr;
    return status;  // no close: nothing is written to the hive
}
