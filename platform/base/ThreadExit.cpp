#include "platform/base/ThreadExit.h"

#include "platform/base/ThreadExitList.h"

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

void AtThreadExit(void (*function)(void*), void* argument) {
    auto* exits = static_cast<Exits*>(ThreadExitList());
    if (!exits) {
        exits = new Exits;
        SetThreadExitList(exits);
    }
    exits->emplace_back(function, argument);
}
