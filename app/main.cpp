// The door opener's entry: the application object, the shared data module, the main window and
// the event loop, in this order.

#include "app/TDM_Comuns.h"
#include "widgets/MessageSeam.h"
#include "door_opener/window/ProgramIcon.h"
#include "door_opener/window/TFMain.h"

#include <cstdlib>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    TApplication app(argc, argv);
    UseProgramIdentity();
    try {
        // Owned here for the application object's lifetime: created before the window, freed
        // after it.
        auto comuns = std::make_unique<TDM_Comuns>();
        DM_Comuns = comuns.get();
        int status = EXIT_SUCCESS;
        {
            TFMain window;
            window.show();
            status = app.exec();
        }
        DM_Comuns = nullptr;
        return status;
    } catch (const std::exception& e) {
        ReportUnhandledException(e);
    } catch (...) {
        ReportUnknownException();
    }
    return EXIT_FAILURE;
}
