#pragma once
// The storage of one parsed tree (private to platform/json): every node, child array and text of
// a document, freed at once without walking the tree. Its blocks come from ArenaBlocks(): each
// thread keeps the largest block it freed for its next document (JsonArena.cpp).

#include <cstddef>
#include <cstring>
#include <memory_resource>

#include "platform/json/Json.h"

namespace json_detail {
std::pmr::memory_resource& ArenaBlocks();
// Every empty text of a tree points here (inline: the reader module has its own copy).
inline constexpr char kEmptyText[] = "";
}  // namespace json_detail

struct TJSONDocument::Arena {
    explicit Arena(std::size_t initialSize) : resource(initialSize, &json_detail::ArenaBlocks()) {}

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

    std::pmr::monotonic_buffer_resource resource;
};
