/*
 * Reads whole files and replaces them by way of a temporary file. WriteFileReplacing writes and
 * closes the temporary, syncs it, renames it over the target and then syncs the folder; that order
 * is what keeps the earlier file intact until the new one is complete. Failures before the rename
 * is done remove the temporary where one was opened.
 */
#include "tools/doorctl/TextFiles.h"

#include "platform/base/Exception.h"
#include "tools/doorctl/FileSync.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The char8_t string makes the path read the bytes as UTF-8, whatever the platform's narrow
// encoding.
fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Callers set errno to 0 before they start, so an older error isn't reported as the reason.
std::string Reason() { return errno != 0 ? std::generic_category().message(errno) : "input/output error"; }

}  // namespace

bool FileExists(const std::string& path) {
    std::error_code ec;
    // With an error code a failed check returns false instead of throwing.
    return fs::exists(PathOf(path), ec);
}

std::string ReadWholeFile(const std::string& path) {
    errno = 0;
    std::ifstream in(PathOf(path), std::ios::binary);
    if (!in) throw Exception("Can't open " + path + ": " + Reason() + ".");
    std::ostringstream content;
    content << in.rdbuf();
    // Only bad() on the input is tested: copying an empty file sets the fail bit on `content`, yet
    // must return "".
    if (in.bad()) throw Exception("Can't read " + path + ": " + Reason() + ".");
    return content.str();
}

void WriteFileReplacing(const std::string& path, const std::string& bytes) {
    const fs::path target = PathOf(path);
    std::random_device seed;
    fs::path temp = target;
    // The temporary sits in the target's own folder, since a rename can't cross file systems.
    temp += ".doorctl-" + std::to_string(seed()) + ".tmp";
    errno = 0;
    std::error_code ec;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) throw Exception("Can't write " + path + ": " + Reason() + ".");
        // Narrowed while the file is still empty, before any content goes in.
        fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, ec);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a late error such as a full disk shows in the test below.
        out.close();
        if (!out) {
            // Taken before the remove, which could change errno.
            const std::string reason = Reason();
            fs::remove(temp, ec);
            throw Exception("Can't write " + path + ": " + reason + ".");
        }
    }
    // On disk before the rename: else a power cut could leave the target renamed but empty.
    try {
        SyncFile(temp);
    } catch (const Exception&) {
        fs::remove(temp, ec);
        throw;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(temp, ec);
        throw Exception("Can't write " + path + ": " + reason + ".");
    }
    // The rename itself is durable only once the folder is.
    fs::path folder = target.parent_path();
    // A bare file name has no parent path, and its folder is the current one.
    if (folder.empty()) folder = ".";
    SyncFolder(folder);
}
