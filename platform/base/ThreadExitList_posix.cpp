#include "platform/base/ThreadExitList.h"

namespace {

// The thread's list, and what runs it when the thread ends: a thread_local object's destructor,
// which the C++ runtime calls for every thread, the main thread's at exit too (a pthread key's
// destructor is not called there, and what the main thread kept would be left to the sanitizers'
// leak check). Both are valid up to the thread's very end on Linux.
thread_local void* list = nullptr;

struct Runner {
    ~Runner() {
        if (list) RunThreadExits(list);
    }
};
thread_local Runner runner;

}  // namespace

void* ThreadExitList() { return list; }

void SetThreadExitList(void* made) {
    static_cast<void>(&runner);  // made on the thread's first use, so that its destructor runs
    list = made;
}
