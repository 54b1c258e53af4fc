#include "platform/base/ThreadExit.h"

#include <pthread.h>

#include <utility>
#include <vector>

namespace {

using Exits = std::vector<std::pair<void (*)(void*), void*>>;

// The key's value is the thread's list; the system calls RunExits with it when the thread ends
// (and again, up to its limit, if a function registered more).
void RunExits(void* value) {
    auto* exits = static_cast<Exits*>(value);
    while (!exits->empty()) {
        const auto [function, argument] = exits->back();
        exits->pop_back();
        function(argument);
    }
    delete exits;
}

pthread_key_t ExitsKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made;
        pthread_key_create(&made, RunExits);
        return made;
    }();
    return key;
}

}  // namespace

void AtThreadExit(void (*function)(void*), void* argument) {
    const pthread_key_t key = ExitsKey();
    auto* exits = static_cast<Exits*>(pthread_getspecific(key));
    if (!exits) {
        exits = new Exits;
        pthread_setspecific(key, exits);
    }
    exits->emplace_back(function, argument);
}
