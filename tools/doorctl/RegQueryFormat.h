#pragma once
// The text reg.exe's query prints: per key a blank line and the key's full name, then per value
// four spaces, the name ("(Default)" for the unnamed value), four spaces, the type name, four
// spaces and the data.

#include "platform/registry/Registry.h"

#include <cstdint>
#include <string>

// "REG_SZ", "REG_DWORD", ...; an unknown type as its number, e.g. "0x4D2".
std::string RegTypeName(std::uint32_t type);

// Data as reg.exe shows it: texts cut at their first NUL; REG_MULTI_SZ with "\0" between the
// strings; REG_DWORD and REG_QWORD as 0x hex (lowercase, no padding); everything else, and data
// too short or too long for its type, as uppercase hex bytes with nothing between them.
std::string FormatRegData(const RegRawValue& value);

// One value line, ending in "\n".
std::string FormatQueryValue(const std::string& name, const RegRawValue& value);

// A key heading: "\n" + full name + "\n".
std::string FormatQueryKeyHeading(const std::string& fullName);
