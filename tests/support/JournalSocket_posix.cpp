#include "tests/support/JournalSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <vector>

TJournalSocket::TJournalSocket() : path_((dir_.Path() / "log").string()) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd_ < 0 || path_.size() >= sizeof address.sun_path) throw std::runtime_error("no socket for the journal");
    std::memcpy(address.sun_path, path_.data(), path_.size());
    if (bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("can't bind " + path_ + ": " + std::strerror(errno));
    pointed_.emplace(path_);
}

TJournalSocket::~TJournalSocket() {
    pointed_.reset();
    if (fd_ >= 0) close(fd_);
}

std::optional<std::string> TJournalSocket::Receive(int timeoutMs) {
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) != 1) return std::nullopt;
    std::vector<char> buffer(64 * 1024);
    const ssize_t got = recv(fd_, buffer.data(), buffer.size(), 0);
    if (got < 0) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(got));
}
