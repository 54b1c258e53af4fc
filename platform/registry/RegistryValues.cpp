// The typed reads and writes of TRegistry, the same on every platform: they turn text, integers
// and Booleans into the Windows data format and back, over ReadRaw / WriteRaw.

#include "platform/registry/Registry.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {
std::string GetDataError(const std::string& name) { return "Failed to get data for '" + name + "'"; }
std::string TypeError(const std::string& name) { return "Invalid data type for '" + name + "'"; }

// REG_SZ data: UTF-16LE with its terminating zero.
RegRawValue TextValue(const std::string& text) {
    RegRawValue v{REG_SZ, {}};
    const std::u16string units = Utf8ToUtf16(text);
    v.data.reserve((units.size() + 1) * 2);
    for (char16_t u : units) {
        v.data.push_back(static_cast<std::uint8_t>(u & 0xFF));
        v.data.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    v.data.push_back(0);
    v.data.push_back(0);
    return v;
}

// REG_DWORD data: 4 bytes little-endian.
RegRawValue DwordValue(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    return {REG_DWORD,
            {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
             static_cast<std::uint8_t>(u >> 24)}};
}
}  // namespace

std::string RegistryTextOf(const RegValueView* value, const std::string& name) {
    std::optional<std::string> text = RegistryTextIfText(value);
    if (!text) throw Exception(TypeError(name));
    return std::move(*text);
}

std::optional<std::string> RegistryTextIfText(const RegValueView* value) {
    if (!value || value->size == 0) return std::string();
    if (value->type != REG_SZ && value->type != REG_EXPAND_SZ) return std::nullopt;
    std::u16string units;
    units.reserve(value->size / 2);
    for (std::size_t i = 0; i + 1 < value->size; i += 2) {  // an odd last byte is no unit
        const auto u = static_cast<char16_t>(value->data[i] | (value->data[i + 1] << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    return Utf16ToUtf8(units);
}

std::string TRegistry::ReadString(const std::string& name) {
    const auto raw = ReadRaw(name);
    const RegValueView view = raw ? ViewOf(*raw) : RegValueView{};
    return RegistryTextOf(raw ? &view : nullptr, name);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) { WriteRaw(name, TextValue(value)); }

namespace {
// REG_DWORD data: 4 bytes little-endian; nothing for another kind or size (a short hex(4) import).
std::optional<std::int32_t> DwordOf(const RegValueView& raw) {
    if (raw.type != REG_DWORD || raw.size != 4) return std::nullopt;
    const std::uint32_t u = std::uint32_t{raw.data[0]} | (std::uint32_t{raw.data[1]} << 8) |
                            (std::uint32_t{raw.data[2]} << 16) | (std::uint32_t{raw.data[3]} << 24);
    return static_cast<std::int32_t>(u);
}
}  // namespace

std::int32_t RegistryIntegerOf(const RegValueView* value, const std::string& name) {
    if (!value) throw Exception(GetDataError(name));
    if (value->type != REG_DWORD) throw Exception(TypeError(name));
    const std::optional<std::int32_t> dword = DwordOf(*value);
    if (!dword) throw Exception(GetDataError(name));
    return *dword;
}

std::optional<std::int32_t> RegistryIntegerIfStoredOf(const RegValueView* value) {
    return value ? DwordOf(*value) : std::nullopt;
}

std::int32_t TRegistry::ReadInteger(const std::string& name) {
    const auto raw = ReadRaw(name);
    const RegValueView view = raw ? ViewOf(*raw) : RegValueView{};
    return RegistryIntegerOf(raw ? &view : nullptr, name);
}

std::optional<std::int32_t> TRegistry::ReadIntegerIfStored(const std::string& name) {
    const auto raw = ReadRaw(name);
    return raw ? DwordOf(ViewOf(*raw)) : std::nullopt;
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value) { WriteRaw(name, DwordValue(value)); }

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

bool TRegistry::ValueExists(const std::string& name) { return ReadRaw(name).has_value(); }
