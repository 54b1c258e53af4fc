#include "platform/base/ThreadExit.h"

#include <windows.h>

#include <utility>
#include <vector>

namespace {

using Exits = std::vector<std::pair<void (*)(void*), void*>>;

// A fiber-local slot's callback: the system calls it with the thread's list when the thread ends,
// before the C runtime's own thread-exit work, while thread-local storage is still whole.
void WINAPI RunExits(void* value) {
    auto* exits = static_cast<Exits*>(value);
    while (!exits->empty()) {
        const auto [function, argument] = exits->back();
        exits->pop_back();
        function(argument);
    }
    delete exits;
}

DWORD ExitsSlot() {
    static const DWORD slot = FlsAlloc(RunExits);
    return slot;
}

}  // namespace

void AtThreadExit(void (*function)(void*), void* argument) {
    const DWORD slot = ExitsSlot();
    auto* exits = static_cast<Exits*>(FlsGetValue(slot));
    if (!exits) {
        exits = new Exits;
        FlsSetValue(slot, exits);
    }
    exits->emplace_back(function, argument);
}
