#include "tools/doorctl/Console.h"

#include "platform/base/Text.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>
#include <stdio.h>

std::vector<std::string> CommandLineArguments(int, char**) {
    // argv holds the ANSI code page's text; the wide command line holds every character.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; wide && i < count; ++i)
        args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    LocalFree(wide);
    return args;
}

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void PrepareConsoleOutput() { SetConsoleOutputCP(CP_UTF8); }
