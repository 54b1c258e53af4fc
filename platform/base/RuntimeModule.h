#pragma once
// Our own shared objects that a program opens when it first needs them (off Windows), so that a
// start that doesn't use a heavy library never maps it. Each module is found through the
// program's run path (the build tree's library folder; installed, the private library folder
// beside bin) and exports one entry point.

#include <string>

// The entry point `entry` of module `file` (a file name, "libormel-....so"), opening the module
// on the first call for that file; it stays loaded until the process ends. Null, with `failure`
// set to the loader's reason, when the module can't be opened or lacks the entry. Thread-safe.
void* OpenModuleEntry(const char* file, const char* entry, std::string& failure);
