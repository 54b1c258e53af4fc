#include "platform/base/ThreadExitList.h"

#include <windows.h>

namespace {

// A fiber-local slot's callback: the system calls it with the thread's list when the thread ends,
// before the C runtime's own thread-exit work, while thread-local storage is still whole.
void WINAPI RunList(void* list) { RunThreadExits(list); }

DWORD ListSlot() {
    static const DWORD slot = FlsAlloc(RunList);
    return slot;
}

}  // namespace

void* ThreadExitList() { return FlsGetValue(ListSlot()); }

void SetThreadExitList(void* list) { FlsSetValue(ListSlot(), list); }
