#pragma once
// The storage of one parsed tree (private to platform/json): every node, child array and text of
// a document, freed at once without walking the tree. Its blocks come from ArenaBlocks(): each
// thread keeps the largest block it freed for its next document (JsonArena.cpp).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <string_view>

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

    // Gives `pair` (its value set) the key `key`, left where it is; a key too long for the
    // pair's length field is copied into this arena behind its length (see TJSONPair).
    void SetKey(TJSONPair& pair, std::string_view key) {
        if (key.size() < TJSONPair::kLongKey) [[likely]] {
            pair.FKey = key.data();
            pair.FValue.FTag = TJSONValue::Tag(pair.FValue.Kind(), static_cast<std::uint32_t>(key.size()));
        } else {
            SetLongKey(pair, key);
        }
    }

    std::pmr::monotonic_buffer_resource resource;

private:
    void SetLongKey(TJSONPair& pair, std::string_view key) {
        const auto length = static_cast<std::uint32_t>(key.size());  // a text is below 4 GiB
        char* copy = static_cast<char*>(resource.allocate(sizeof length + key.size(), 1));
        std::memcpy(copy, &length, sizeof length);
        std::memcpy(copy + sizeof length, key.data(), key.size());
        pair.FKey = copy + sizeof length;
        pair.FValue.FTag = TJSONValue::Tag(pair.FValue.Kind(), TJSONPair::kLongKey);
    }
};
