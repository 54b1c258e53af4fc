/*
 * Serves doorctl's console needs with the Windows API, converting between the system's UTF-16 and
 * doorctl's UTF-8. A secret is read from the console device itself, so redirected standard input
 * doesn't matter.
 */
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
    // Starts at 1 to skip the program's name. A failed split gives a null array, and the result is
    // then empty.
    for (int i = 1; wide && i < count; ++i)
        args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(wide[i])));
    // The array and its strings are one block, so a single LocalFree releases both.
    LocalFree(wide);
    return args;
}

bool StdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

void PrepareConsoleOutput() { SetConsoleOutputCP(CP_UTF8); }

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt) {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return std::nullopt;
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    const bool canHide = GetConsoleMode(in, &mode) != 0;
    if (canHide) SetConsoleMode(in, mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    DWORD written = 0;
    // Without an output handle only the prompt is lost; reading goes on.
    if (out != INVALID_HANDLE_VALUE) {
        const std::u16string wide = Utf8ToUtf16(prompt);
        WriteConsoleW(out, reinterpret_cast<const wchar_t*>(wide.data()), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    std::u16string line;
    wchar_t c = 0;
    DWORD read = 0;
    bool gotLine = false;
    while (ReadConsoleW(in, &c, 1, &read, nullptr) && read == 1) {
        if (c == L'\n') {
            gotLine = true;
            break;
        }
        // Enter arrives as "\r\n": the first is dropped here and the second ends the loop.
        if (c != L'\r') line += static_cast<char16_t>(c);
    }
    if (canHide) SetConsoleMode(in, mode);
    if (out != INVALID_HANDLE_VALUE) {
        // With echo off, Enter doesn't move the cursor to a new line, so this does.
        WriteConsoleW(out, L"\r\n", 2, &written, nullptr);
        CloseHandle(out);
    }
    CloseHandle(in);
    if (!gotLine && line.empty()) return std::nullopt;
    // Converted as a whole, because a character outside the basic plane arrives as two units in
    // separate reads.
    return Utf16ToUtf8(line);
}
