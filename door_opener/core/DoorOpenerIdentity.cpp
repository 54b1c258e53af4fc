#include "door_opener/core/DoorOpenerIdentity.h"

#include "app/Parameters.h"

void SetDoorOpenerIdentity() {
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", ">> Door Opener Configuration >>");
}
