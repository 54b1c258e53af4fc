#pragma once
// The storage of one parsed tree (private to platform/json): every node, child array and text of
// a document, freed at once without walking the tree.
//
// Its first block is sized by the caller to what the tree will likely need, and is taken from and
// given back to a cache of one block per thread: reading one large reply after another reuses
// memory the process already has, instead of faulting in fresh pages every time. Beyond the
// first block the arena grows from the heap.

#include <cstddef>
#include <cstring>
#include <memory_resource>

#include "platform/json/Json.h"

namespace json_detail {

struct Block {
    char* data = nullptr;
    std::size_t size = 0;
};

// A block of at least `size` bytes: this thread's cached one when it is big enough, else new.
Block TakeBlock(std::size_t size);
// Keeps `block` for this thread's next document (the larger of it and the one kept), within a
// ceiling; frees what it doesn't keep.
void GiveBackBlock(Block block) noexcept;

extern const char kEmptyText[];

}  // namespace json_detail

struct TJSONDocument::Arena {
    explicit Arena(std::size_t initialSize)
        : block(json_detail::TakeBlock(initialSize)), resource(block.data, block.size) {}
    ~Arena() {
        resource.release();
        json_detail::GiveBackBlock(block);
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    template <class T>
    T* AllocateArray(std::size_t count) {
        return static_cast<T*>(resource.allocate(count * sizeof(T), alignof(T)));
    }
    char* CopyText(const char* text, std::size_t length) {
        if (length == 0) return const_cast<char*>(json_detail::kEmptyText);
        char* copy = static_cast<char*>(resource.allocate(length, 1));
        std::memcpy(copy, text, length);
        return copy;
    }

    json_detail::Block block;                       // first block, owned (see GiveBackBlock)
    std::pmr::monotonic_buffer_resource resource;  // over `block`, then the heap
};
