#pragma once
// Memory for the records a list walk makes in bulk (users, their cards and custom fields): like
// global new, except that each thread keeps the objects of one class it frees, up to 64 MiB of
// them, for the next ones it makes. A client reads one large list after another; through the C
// library alone, the memory of a 100,000-user list went back to the system when the list was
// freed, and touching fresh pages for the next list cost as much as reading it. An object freed on
// another thread than the one that made it joins that thread's list. Sanitizer builds use plain
// new and delete, so that a use after free is still caught.
//
// A class uses it with a class-specific operator new and sized operator delete.

#include "platform/base/ThreadExit.h"

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ORMEL_RECORD_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORMEL_RECORD_POOL 0
#endif
#endif
#ifndef ORMEL_RECORD_POOL
#define ORMEL_RECORD_POOL 1
#endif

template <class T>
class TRecordPool {
public:
    static void* Allocate(std::size_t size) {
        Kept* kept = Pool::Find();
        if (ORMEL_RECORD_POOL && size == sizeof(T) && kept && kept->head) {
            Node* node = kept->head;
            kept->head = node->next;
            --kept->count;
            return node;
        }
        return ::operator new(size);
    }

    static void Release(void* pointer, std::size_t size) noexcept {
        if (ORMEL_RECORD_POOL && size == sizeof(T)) {
            Kept* kept = Pool::Get();
            if (kept && kept->count < kMaxKept) {
                Node* node = static_cast<Node*>(pointer);
                node->next = kept->head;
                kept->head = node;
                ++kept->count;
                return;
            }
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
        Node* head = nullptr;
        std::size_t count = 0;
        ~Kept() {
            while (head) {
                Node* node = head;
                head = node->next;
                ::operator delete(node);
            }
        }
    };
    using Pool = TThreadState<Kept>;
    static constexpr std::size_t kMaxKept = (std::size_t{64} << 20) / sizeof(T);
};
