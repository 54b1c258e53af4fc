#include "platform/base/ThreadExit.h"

#include "platform/base/ThreadExitList.h"

#include <new>
#include <utility>
#include <vector>

namespace {
using Exits = std::vector<std::pair<void (*)(void*), void*>>;
}  // namespace

void RunThreadExits(void* list) {
    auto* exits = static_cast<Exits*>(list);
    // The system may have cleared the thread's pointer before the call: what the functions
    // register joins this list, not a new one.
    SetThreadExitList(exits);
    while (!exits->empty()) {
        const auto [function, argument] = exits->back();
        exits->pop_back();
        function(argument);
    }
    SetThreadExitList(nullptr);
    delete exits;
}

bool AtThreadExit(void (*function)(void*), void* argument) noexcept {
    auto* exits = static_cast<Exits*>(ThreadExitList());
    if (!exits) {
        exits = new (std::nothrow) Exits;
        if (!exits) return false;
        SetThreadExitList(exits);
    }
    try {
        exits->emplace_back(function, argument);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}
