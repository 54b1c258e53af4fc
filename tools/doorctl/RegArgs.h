#pragma once
// The arguments of "doorctl reg OPERATION ...", in reg.exe's syntax. Switches are
// case-insensitive and may start with "/" or "-"; only the switches of the operation are taken as
// switches, so a file path such as /tmp/doors.reg stays an argument.

#include "platform/registry/Registry.h"

#include <optional>
#include <string>
#include <vector>

enum class RegOperation { Query, Add, Delete, Export, Import };

struct RegCommand {
    RegOperation operation = RegOperation::Query;
    bool help = false;           // /?: the rest is not checked
    std::string keyPath;         // below HKEY_CURRENT_USER (ParseRegKeyName); query, add, delete, export
    std::string file;            // export, import
    std::optional<std::string> valueName;  // /v NAME; "" for /ve
    bool allValues = false;      // delete /va
    bool recursive = false;      // query /s
    bool force = false;          // add, delete /f; export /y
    RegRawValue data;            // add with a value: /t and /d as stored (REG_SZ "" by default)
};

// `args` are the words after "reg". Raises Exception with the reason, without "ERROR:".
RegCommand ParseRegArgs(const std::vector<std::string>& args);

// /d DATA for /t REG_DWORD: decimal (-2147483648 to 4294967295) or 0x and 1 to 8 hex digits.
// Raises Exception for anything else.
std::uint32_t ParseDwordData(const std::string& text);

// The operation's name as typed on the command line, for messages and help.
const char* RegOperationName(RegOperation op);
