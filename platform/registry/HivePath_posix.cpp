/*
 * Works out which file holds the settings hive: an explicit override first, else a fixed place
 * under the user's configuration folder, or an empty path when no home is known.
 */
#include "platform/registry/Hive_posix.h"
#include "platform/registry/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}
}  // namespace

// Reads the environment afresh on each call: outside a transaction, Hive::Acquire compares the
// result with the open path and reopens the hive when it differs.
std::string RegistryHivePath() {
    if (const char* explicitPath = std::getenv("BS2_REGISTRY"); explicitPath && *explicitPath)
        return explicitPath;
    return DefaultRegistryHivePath();
}

std::string DefaultRegistryHivePath() {
    std::string config;
    // The XDG rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else {
        const std::string home = HomeFolder();
        // Without this stop the path would become /.config/korvix-bs2/hkcu.db, at the file
        // system's root; Hive::Open turns an empty path into a HiveError.
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/korvix-bs2/hkcu.db";
}
