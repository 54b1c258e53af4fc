#pragma once
// A stand-in for the system's log socket (/dev/log), off Windows: a local datagram socket bound in
// a folder of its own, with the press journal's writer pointed at it for the object's lifetime,
// so a test reads the very datagrams the system's journal would get.

#ifndef _WIN32

#include "platform/journal/Journal.h"
#include "tests/support/TempHive.h"

#include <optional>
#include <string>

class TJournalSocket {
public:
    TJournalSocket();
    ~TJournalSocket();
    TJournalSocket(const TJournalSocket&) = delete;
    TJournalSocket& operator=(const TJournalSocket&) = delete;

    // The next datagram, waiting at most `timeoutMs`; nothing when none came.
    std::optional<std::string> Receive(int timeoutMs = 5000);

private:
    TempDir dir_;
    std::string path_;
    int fd_ = -1;
    std::optional<ScopedJournalSocketPath> pointed_;
};

#endif
