#include "tools/doorctl/DoorctlUsage.h"

namespace {

// Each of these texts ends in a line feed, so the "\n" put between two of them in DoorctlUsage
// gives an empty line.
const char* const kQuery =
    "doorctl reg query KEY [/v NAME | /ve] [/s]\n"
    "  Shows the values of KEY and the names of its subkeys.\n"
    "  /v NAME  only the value NAME        /ve  only the default value\n"
    "  /s       KEY and every key below it\n";
const char* const kAdd =
    "doorctl reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]\n"
    "  Creates KEY, and sets the value NAME (or the default value) to DATA.\n"
    "  /t  REG_SZ (text, the default) or REG_DWORD (decimal, or 0x and hex digits)\n"
    "  /f  overwrite an existing value without asking\n";
const char* const kDelete =
    "doorctl reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "  Deletes KEY with everything below it, or only the value NAME, the default value (/ve) or\n"
    "  all values of KEY (/va).\n"
    "  /f  delete without asking\n";
const char* const kExport =
    "doorctl reg export KEY FILE [/y]\n"
    "  Writes KEY and everything below it to FILE as regedit does (Windows Registry Editor\n"
    "  Version 5.00, UTF-16LE).\n"
    "  /y  overwrite an existing FILE without asking\n";
// The all-or-nothing wording goes with Import in Doorctl.cpp, which adds "Nothing was imported."
// to parse and apply failures alike.
const char* const kImport =
    "doorctl reg import FILE\n"
    "  Applies a .reg file (Windows Registry Editor Version 5.00 or REGEDIT4; UTF-16LE or UTF-8):\n"
    "  all of it, or nothing when any line is wrong.\n";

}  // namespace

std::string RegOperationUsage(RegOperation op) {
    // There is no default label, so a compiler that checks enum switches can point out an
    // operation without a text.
    switch (op) {
    case RegOperation::Query: return kQuery;
    case RegOperation::Add: return kAdd;
    case RegOperation::Delete: return kDelete;
    case RegOperation::Export: return kExport;
    case RegOperation::Import: return kImport;
    }
    // Reached only by a value that matches no case; the result is then an empty text.
    return {};
}

std::string DoorctlUsage() {
    return std::string(
               "Usage: doorctl COMMAND ...   |   doorctl --help   |   doorctl --version\n\n"
               "The administrator's tool for Ormel Door Opener: its door list, its settings store,\n"
               "its BioStar 2 server, and a stand-in door controller.\n\n"
               "Commands:\n"
               "  doors list|open|set|add|insert-after|delete      the door list, as the program uses it\n"
               "  bs2 users|user-groups|cards|events|event-types|doors|door-open|devices|device|\n"
               "      wiegand-formats|events follow                the BioStar 2 server's calls\n"
               "  simulate-controller [--listen ADDR] [--port P]   a stand-in door controller\n"
               "  reg query|add|delete|export|import               the settings store, as reg.exe\n"
               "Every command takes --help (reg: /?).\n\n"
               "Exit status: 0 on success, 1 when the command failed (the reason on standard error),\n"
               "2 when the command line is wrong.\n\n"
               "doorctl reg works on the settings store (the current user's hive) in the syntax of\n"
               "Windows reg.exe. KEY begins with HKEY_CURRENT_USER or HKCU, e.g.\n"
               "HKCU\\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener. Switches are case-insensitive.\n\n") +
           kQuery + "\n" + kAdd + "\n" + kDelete + "\n" + kExport + "\n" + kImport;
}
