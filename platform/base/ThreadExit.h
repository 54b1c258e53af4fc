#pragma once
// Work for the end of the calling thread. Per-thread caches keep their data in trivially
// destructible thread_local records and free it from here, never from a thread_local object's
// destructor: MinGW runs those destructors at thread exit after its emulated thread-local storage
// may already be gone, and they crash there.

// Calls function(argument) on the calling thread when it ends, before the functions registered
// earlier on that thread. A function registered while the thread's functions run is run too.
void AtThreadExit(void (*function)(void*), void* argument);
