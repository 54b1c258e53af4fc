/*
 * Opens a path read-only, calls fsync on it and turns a failure of either step into an Exception
 * with the errno text.
 */
#include "tools/doorctl/FileSync.h"

#include "platform/base/Exception.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {
void Sync(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) throw Exception("Can't open " + path.string() + ": " + std::strerror(errno) + ".");
    int rc;
    do rc = ::fsync(fd);
    while (rc != 0 && errno == EINTR);
    // Saved before close, which may overwrite errno and so lose the reason the flush failed.
    const int error = errno;
    ::close(fd);
    if (rc != 0) throw Exception("Can't flush " + path.string() + " to disk: " + std::strerror(error) + ".");
}
}  // namespace

void SyncFile(const std::filesystem::path& file) { Sync(file, O_RDONLY); }

void SyncFolder(const std::filesystem::path& folder) { Sync(folder, O_RDONLY | O_DIRECTORY); }
