#pragma once
// Work for the end of the calling thread, and per-thread state freed there. MinGW's thread_local
// objects with destructors crash at thread exit (their destructors run after the thread's emulated
// thread-local storage is gone), so per-thread caches keep only a pointer thread_local and their
// state on the heap, freed through AtThreadExit: the functions get the state as their argument and
// never read a thread_local variable, which may read as fresh there.

#include <new>

// Calls function(argument) on the calling thread when it ends, before the functions registered
// earlier on that thread; a function registered while the thread's functions run is run too.
// False (and nothing registered) when memory ran out.
bool AtThreadExit(void (*function)(void*), void* argument) noexcept;

// One State per thread on the heap, value-initialised by the thread's first Get and deleted when
// the thread ends (its destructor frees what it holds). A Get while the thread ends makes a new
// one, deleted in turn.
template <class State>
class TThreadState {
public:
    // The calling thread's state, or nullptr before its first Get.
    static State* Find() noexcept { return state_; }
    // The calling thread's state, or nullptr when memory ran out.
    static State* Get() noexcept {
        if (state_) return state_;
        State* made = new (std::nothrow) State();
        if (!made) return nullptr;
        if (!AtThreadExit(Delete, made)) {
            delete made;
            return nullptr;
        }
        return state_ = made;
    }

private:
    static void Delete(void* made) {
        delete static_cast<State*>(made);
        state_ = nullptr;
    }
    static inline thread_local State* state_ = nullptr;
};
