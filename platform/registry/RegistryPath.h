#pragma once
// Key paths as TRegistry reads them, the same on every backend: "\" separates the names, a
// trailing "\" is ignored, and an empty name or one longer than 255 UTF-16 units (the Windows limit)
// makes the whole path invalid.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kMaxKeyNameUnits = 255;

// The names of `path` (given without its leading "\"), or nullopt when the path is invalid. The
// views point into `path`.
std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path);

// `sub` below `base` (either may be empty), without a trailing "\".
std::string JoinRegistryPath(const std::string& base, std::string_view sub);
