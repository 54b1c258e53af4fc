/*
 * Turns a key name from the command line into a path below HKEY_CURRENT_USER and builds other
 * spellings from such a path. ParseRegKeyName does the checking; the other three functions only
 * join strings, so they rely on a path that it has already accepted. In that form the empty string
 * stands for the root.
 */
#include "tools/doorctl/RegKeyName.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

#include <array>

namespace {

constexpr std::size_t kMaxKeyNameUnits = 255;  // the registry's limit for one key name, in UTF-16 units

struct OtherRoot {
    const char* full;
    const char* abbreviation;
};

constexpr std::array<OtherRoot, 4> kOtherRoots{{
    {"HKEY_LOCAL_MACHINE", "HKLM"},
    {"HKEY_CLASSES_ROOT", "HKCR"},
    {"HKEY_USERS", "HKU"},
    {"HKEY_CURRENT_CONFIG", "HKCC"},
}};

}  // namespace

std::string ParseRegKeyName(std::string_view text) {
    if (text.starts_with("\\\\"))
        throw Exception("Remote registries are not supported: only the local HKEY_CURRENT_USER is.");
    const std::size_t sep = text.find('\\');
    // Without a backslash sep is npos and substr takes the whole text, so a bare "HKCU" is
    // compared as a root too.
    const std::string_view root = text.substr(0, sep);
    if (!SameTextAscii(root, kCurrentUserRoot) && !SameTextAscii(root, "HKCU")) {
        for (const OtherRoot& other : kOtherRoots) {
            if (SameTextAscii(root, other.full) || SameTextAscii(root, other.abbreviation))
                throw Exception(std::string("Only HKEY_CURRENT_USER (HKCU) is available: the settings "
                                            "store holds the current user's hive, not ") +
                                other.full + ".");
        }
        throw Exception("Invalid key name '" + std::string(text) +
                        "': it must begin with HKEY_CURRENT_USER or HKCU.");
    }
    if (sep == std::string_view::npos) return {};
    std::string_view path = text.substr(sep + 1);
    if (path.ends_with('\\')) path.remove_suffix(1);
    // "HKCU\" ends here as the root. "HKCU\\" also has an empty path by now, but sep + 1 is 5 and
    // the size 6, so it goes on to the loop and is refused.
    if (path.empty() && sep + 1 == text.size()) return {};
    // Empty components ("a\\b", a leading "\" after the root, or "\\" at the end) name no key.
    std::size_t start = 0;
    while (true) {
        const std::size_t next = path.find('\\', start);
        const std::string_view part = path.substr(start, next == std::string_view::npos ? next : next - start);
        if (part.empty())
            throw Exception("Invalid key name '" + std::string(text) + "': it has an empty key name in it.");
        if (Utf16Length(part) > kMaxKeyNameUnits)
            throw Exception("Invalid key name '" + std::string(text) + "': a key name in it is longer than " +
                            std::to_string(kMaxKeyNameUnits) + " characters.");
        // Leaving only after the checks means the last component is tested as well.
        if (next == std::string_view::npos) break;
        start = next + 1;
    }
    return std::string(path);
}

std::string FullRegKeyName(std::string_view path) {
    std::string full = kCurrentUserRoot;
    if (!path.empty()) {
        full += '\\';
        full += path;
    }
    return full;
}

std::string RootRelativeKey(std::string_view path) {
    std::string key(1, '\\');
    key += path;
    return key;
}

std::string JoinKeyPath(std::string_view parent, std::string_view child) {
    std::string path(parent);
    // No separator after the root: "" and "Software" give "Software", keeping the path free of a
    // leading backslash.
    if (!path.empty()) path += '\\';
    path += child;
    return path;
}
