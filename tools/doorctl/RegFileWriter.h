#pragma once
// Writes .reg files exactly as regedit exports them: UTF-16LE with BOM, CRLF line ends,
// "Windows Registry Editor Version 5.00", a blank line after the header and after every key
// block, REG_SZ as a quoted text, REG_DWORD as dword:xxxxxxxx and every other type (or a REG_SZ
// or REG_DWORD whose data a text or dword: line can't carry unchanged) as hex:/hex(N): bytes
// wrapped at 80 columns.

#include "tools/doorctl/RegFileModel.h"

#include <string>

// Keys are written as given (the caller orders them); `remove` entries are not expected.
// Raises Exception for a key or value name holding a line break, which the format can't carry.
std::string WriteRegFile(const RegFile& file);
