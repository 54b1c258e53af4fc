/*
 * Flushes a file through a handle of its own, opened and closed within the one call.
 */
#include "tools/doorctl/FileSync.h"

#include "platform/base/Exception.h"

#include <windows.h>

#include <string>

void SyncFile(const std::filesystem::path& file) {
    // FlushFileBuffers needs a handle with write access, so GENERIC_WRITE is requested although
    // nothing is written.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw Exception("Can't open " + file.string() + " to flush it.");
    const BOOL flushed = FlushFileBuffers(h);
    CloseHandle(h);
    if (!flushed) throw Exception("Can't flush " + file.string() + " to disk.");
}

void SyncFolder(const std::filesystem::path&) {}
