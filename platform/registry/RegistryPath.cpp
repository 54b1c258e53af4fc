/*
 * Splits key paths into checked names and joins them again as text; joining checks nothing, so
 * validity rests on SplitKeyPath.
 */
#include "platform/registry/RegistryPath.h"

#include "platform/base/Text.h"

std::optional<std::vector<std::string_view>> SplitKeyPath(std::string_view path) {
    std::vector<std::string_view> names;
    // Just one trailing separator goes: "a\" gives one name, while "a\\" leaves an empty second
    // name and is invalid. A lone "\" gives an empty list, which is valid and names the starting
    // key itself.
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return names;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (name.empty() || Utf16Length(name) > kMaxKeyNameUnits) return std::nullopt;
        names.push_back(name);
        if (end == std::string_view::npos) return names;
        start = end + 1;
    }
}

std::string JoinRegistryPath(const std::string& base, std::string_view sub) {
    if (!sub.empty() && sub.back() == '\\') sub.remove_suffix(1);
    if (base.empty()) return std::string(sub);
    if (sub.empty()) return base;
    std::string joined = base;
    joined += '\\';
    joined += sub;
    return joined;
}
