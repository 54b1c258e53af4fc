#pragma once
// Key names as an administrator types them for reg.exe and as .reg files write them:
// ROOT[\sub\key]. ROOT is HKEY_CURRENT_USER or HKCU in any case; the settings store holds only the
// current user's hive, so every other root is refused.

#include <string>
#include <string_view>

constexpr const char* kCurrentUserRoot = "HKEY_CURRENT_USER";

// The path below the root, components joined by "\" with no leading or trailing "\"; "" is the
// root itself. A single trailing "\" is accepted. Raises Exception with the reason (no "ERROR:"
// prefix) for an empty name, an empty component, a remote name or another root.
std::string ParseRegKeyName(std::string_view text);

// "HKEY_CURRENT_USER" or "HKEY_CURRENT_USER\" + path.
std::string FullRegKeyName(std::string_view path);

// The path of `child` below `parent` ("" being the root).
std::string JoinKeyPath(std::string_view parent, std::string_view child);

// The path as TRegistry takes it relative to its root key ("\" + path).
std::string RootRelativeKey(std::string_view path);
