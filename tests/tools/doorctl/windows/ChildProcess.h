#pragma once
// doorctl.exe and the system's own tools run by the Windows tests as processes of their own.

#include <windows.h>

#include <filesystem>
#include <string>

std::wstring Wide(const std::string& text);

// A path CMake gave in the build machine's form as Windows sees it (Wine shows "/" as Z:).
std::wstring NativePath(std::string path);

// The tool `name` of the system folder (reg.exe, say).
std::wstring SystemTool(const wchar_t* name);

std::wstring Quoted(const std::wstring& text);

// Runs `program` with `arguments` (already quoted) and returns its exit code; its stdout and stderr
// go to `output`, or nowhere when that is empty. A start that fails is a test failure.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments,
                 const std::filesystem::path& output = {});
