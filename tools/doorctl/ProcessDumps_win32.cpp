#include "tools/doorctl/ProcessDumps.h"

// Windows has no such switch for one process: whether crash dumps are written is the system's
// setting (Windows Error Reporting), and a debugger of the same user may read the memory anyway.
TNoProcessDumps::TNoProcessDumps() : FWasDumpable(0) {}

TNoProcessDumps::~TNoProcessDumps() = default;
