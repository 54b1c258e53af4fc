#pragma once
// The system's side of AtThreadExit (ThreadExitList_posix.cpp, _win32.cpp): one pointer per
// thread that the system hands to RunThreadExits when the thread ends.

// The calling thread's pointer (nullptr until set), and setting it.
void* ThreadExitList();
void SetThreadExitList(void* list);

// Runs and frees a list that AtThreadExit made (ThreadExit.cpp).
void RunThreadExits(void* list);
