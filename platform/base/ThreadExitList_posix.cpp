#include "platform/base/ThreadExitList.h"

#include <pthread.h>

namespace {

// The system calls the key's destructor with the thread's list when the thread ends (and again,
// up to its limit, if a function registered more).
pthread_key_t ListKey() {
    static const pthread_key_t key = [] {
        pthread_key_t made;
        pthread_key_create(&made, RunThreadExits);
        return made;
    }();
    return key;
}

}  // namespace

void* ThreadExitList() { return pthread_getspecific(ListKey()); }

void SetThreadExitList(void* list) { pthread_setspecific(ListKey(), list); }
