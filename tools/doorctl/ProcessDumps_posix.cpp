#include "tools/doorctl/ProcessDumps.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

TNoProcessDumps::TNoProcessDumps() : FWasDumpable(0) {
#if defined(__linux__)
    FWasDumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}

TNoProcessDumps::~TNoProcessDumps() {
#if defined(__linux__)
    if (FWasDumpable == 1) ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);  // 2 (root-only dumps) can't be set back
#endif
}
