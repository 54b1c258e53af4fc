#pragma once
// Making a written file durable before it is reported as written. Each raises Exception naming
// the path and the reason.

#include <filesystem>

// Flushes the file's data and size to the disk.
void SyncFile(const std::filesystem::path& file);
// Flushes the folder's entries (a rename into it) to the disk. Nothing to do on Windows, where
// the file system journals the rename itself.
void SyncFolder(const std::filesystem::path& folder);
