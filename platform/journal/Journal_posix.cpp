// syslog's own protocol, as syslog(3) speaks it: one datagram per entry to the local log socket,
// "<PRI>Mmm dd hh:mm:ss SOURCE[PID]: TEXT", which journald (or a syslog daemon) takes from
// /dev/log. Spoken here rather than through syslog(3) so that the socket can be chosen (tests) and
// no process-wide openlog state is shared with anything else in the process.

#include "platform/journal/SystemJournal.h"

#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace {
constexpr int kFacilityAuth = 4;  // LOG_AUTH: security and authorisation records
constexpr int kSeverityWarning = 4;
constexpr int kSeverityNotice = 5;

std::mutex& PathMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& SocketPath() {
    static std::string path = "/dev/log";
    return path;
}

std::string Header(const std::string& source, JournalLevel level) {
    const int priority = kFacilityAuth * 8 + (level == JournalLevel::Warning ? kSeverityWarning : kSeverityNotice);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    // RFC 3164's stamp, as syslog(3) writes it: the day padded with a space.
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    char header[64];
    std::snprintf(header, sizeof header, "<%d>%s ", priority, stamp);
    return header + source + "[" + std::to_string(static_cast<long>(getpid())) + "]: ";
}
}  // namespace

std::string SetJournalSocketPath(std::string path) {
    const std::lock_guard lock(PathMutex());
    return std::exchange(SocketPath(), std::move(path));
}

void WriteSystemJournal(const std::string& source, JournalLevel level, const std::string& text) noexcept {
    try {
        std::string path;
        {
            const std::lock_guard lock(PathMutex());
            path = SocketPath();
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof address.sun_path) return;
        std::memcpy(address.sun_path, path.data(), path.size());
        const std::string entry = Header(source, level) + text;
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        // Never waits for a journal that is behind: the entry is lost instead.
        (void)sendto(fd, entry.data(), entry.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address);
        close(fd);
    } catch (...) {
    }
}

std::string LoginName() {
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}
