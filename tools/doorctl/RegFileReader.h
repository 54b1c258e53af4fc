#pragma once
// Reads .reg files: "Windows Registry Editor Version 5.00" (UTF-16LE with BOM as regedit writes
// it, or UTF-8 with or without BOM) and "REGEDIT4" (UTF-8, or Windows-1252 as older Windows
// wrote it). Text values become REG_SZ; dword:, hex: and hex(N): values keep their type.
// In REGEDIT4 files hex(1), hex(2) and hex(7) data are 8-bit strings, converted here to the
// UTF-16LE the store holds.

#include "tools/doorctl/RegFileModel.h"

#include <string_view>

// Parses the whole file. A malformed file raises Exception("line N: reason").
RegFile ParseRegFile(std::string_view bytes);
