#pragma once
// Memory for the records a list walk makes in bulk (users, their cards and custom fields): like
// global new, except that each thread keeps the objects of one class it frees, up to 64 MiB of
// them, for the next ones it makes, first freed first. A client reads one large list after
// another; through the C library alone, the memory of a 100,000-user list went back to the system
// when the list was freed, and touching fresh pages for the next list cost as much as reading it.
// An object freed on another thread than the one that made it joins that thread's list. Under
// AddressSanitizer a kept object is poisoned until it is made again, so a use after its free is
// still caught (reported as a use after poison).
//
// A class uses it with a class-specific operator new and sized operator delete.

#include "platform/base/ThreadExit.h"

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ORMEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORMEL_ASAN 1
#endif
#endif
#ifdef ORMEL_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Memory a pool keeps for later: unusable for the program meanwhile. AddressSanitizer reports any
// access to it; elsewhere these do nothing.
inline void PoisonKept(const volatile void* memory, std::size_t bytes) {
#ifdef ORMEL_ASAN
    __asan_poison_memory_region(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}
inline void UnpoisonKept(const volatile void* memory, std::size_t bytes) {
#ifdef ORMEL_ASAN
    __asan_unpoison_memory_region(memory, bytes);
#else
    (void)memory;
    (void)bytes;
#endif
}

template <class T>
class TRecordPool {
public:
    static void* Allocate(std::size_t size) {
        Kept* kept = Pool::Find();
        if (size == sizeof(T) && kept && kept->head) {
            Node* node = kept->head;
            UnpoisonKept(node, sizeof(T));
            kept->head = node->next;
            if (!kept->head) kept->tail = nullptr;
            --kept->count;
            return node;
        }
        return ::operator new(size);
    }

    static void Release(void* pointer, std::size_t size) noexcept {
        Kept* kept = size == sizeof(T) ? Pool::Get() : nullptr;
        if (kept && kept->count < kMaxKept) {
            // At the end: the first freed is the first made again, so a list freed in order
            // hands the next one its memory in the same order, never reversed.
            Node* node = static_cast<Node*>(pointer);
            node->next = nullptr;
            PoisonKept(node, sizeof(T));
            if (kept->tail) {
                UnpoisonKept(kept->tail, sizeof(Node));
                kept->tail->next = node;
                PoisonKept(kept->tail, sizeof(T));
            } else {
                kept->head = node;
            }
            kept->tail = node;
            ++kept->count;
            return;
        }
        ::operator delete(pointer);
    }

private:
    struct Node {
        Node* next;
    };
    static_assert(sizeof(T) >= sizeof(Node));
    // A thread's kept objects, freed when the thread ends.
    struct Kept {
        Node* head = nullptr;  // the first to hand out
        Node* tail = nullptr;  // the last kept
        std::size_t count = 0;
        ~Kept() {
            while (head) {
                Node* node = head;
                UnpoisonKept(node, sizeof(T));
                head = node->next;
                ::operator delete(node);
            }
        }
    };
    using Pool = TThreadState<Kept>;
    static constexpr std::size_t kMaxKept = (std::size_t{64} << 20) / sizeof(T);
};
