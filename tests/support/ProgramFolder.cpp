#include "tests/support/ProgramFolder.h"

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {
fs::path ProgramFile() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) throw std::runtime_error("GetModuleFileNameW failed");
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);  // cut short: a longer path
    }
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}
}  // namespace

std::string FromProgramFolder(const char* relative) {
    static const fs::path folder = ProgramFile().parent_path();
    return (folder / fs::path(relative)).lexically_normal().generic_string();
}
