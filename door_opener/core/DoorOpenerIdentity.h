#pragma once
// The door opener's application identity, shared by the program and the command-line tools so that
// both reach the same settings folder ("BS2_OrmelDoorOpener").

// SetAppIdentity with the door opener's key, name, version and access caption.
void SetDoorOpenerIdentity();
