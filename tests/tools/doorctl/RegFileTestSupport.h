#pragma once
// Small builders for .reg test data.

#include "tools/doorctl/RegFileModel.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// UTF-16LE bytes of `text`, with a BOM when `bom`.
inline std::string Utf16LeBytes(std::u16string_view text, bool bom = true) {
    std::string bytes = bom ? "\xFF\xFE" : "";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The data of a REG_SZ / REG_EXPAND_SZ holding `text` and its terminator.
inline std::vector<std::uint8_t> SzData(std::u16string_view text) {
    std::vector<std::uint8_t> data;
    for (char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

inline std::vector<std::uint8_t> Bytes(std::string_view raw) { return {raw.begin(), raw.end()}; }

// The keys of `file` in their order, each with its values in name order, as one text: for
// comparing two exports where the registry lists values in an order of its own (Wine lists them
// by name, Windows as written).
inline std::string KeysWithValuesByName(const RegFile& file) {
    std::ostringstream out;
    for (const RegFileKey& key : file.keys) {
        out << (key.remove ? "[-" : "[") << key.path << "]\n";
        std::vector<const RegFileValue*> values;
        for (const RegFileValue& v : key.values) values.push_back(&v);
        std::sort(values.begin(), values.end(), [](const auto* a, const auto* b) { return a->name < b->name; });
        for (const RegFileValue* v : values) {
            out << '"' << v->name << "\" " << (v->remove ? "removed" : "type " + std::to_string(v->value.type));
            for (std::uint8_t octet : v->value.data) out << ' ' << static_cast<int>(octet);
            out << '\n';
        }
    }
    return out.str();
}
