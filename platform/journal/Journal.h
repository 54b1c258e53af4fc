#pragma once
// The system's own journal, for what an administrator looks up after the fact (who opened which
// door, and when): syslog on Linux, so journalctl shows the entries under their source's name,
// and the Application event log on Windows, with the source's name as the event source. The
// program keeps no log file of its own. An entry is one line of text; callers keep anything
// secret out of it.

#include "platform/base/ScopedSeam.h"

#include <functional>
#include <string>

enum class JournalLevel {
    Notice,   // something done as asked
    Warning,  // something asked for that failed
};

// Writes one entry under `source` (the program's name as the journal shows it). Never raises and
// never blocks: a journal that can't take the entry loses it, and the caller's work goes on.
// Any thread.
void WriteJournal(const std::string& source, JournalLevel level, const std::string& text);

// The login name of the user this process runs as; "" when the system can't tell.
std::string LoginName();

// Tests: where the entries go instead of the system's journal. An empty writer restores the
// system's. Returns the writer it replaces.
using JournalWriter = std::function<void(const std::string& source, JournalLevel level, const std::string& text)>;
JournalWriter SetJournalWriter(JournalWriter writer);

class ScopedJournalWriter : public ScopedSeam<JournalWriter> {
public:
    explicit ScopedJournalWriter(JournalWriter writer) : ScopedSeam(&SetJournalWriter, std::move(writer)) {}
};

#ifndef _WIN32
// The local datagram socket syslog entries are sent to, "/dev/log" unless set (a test binds one
// of its own and points the journal there). Returns the path it replaces.
std::string SetJournalSocketPath(std::string path);

class ScopedJournalSocketPath : public ScopedSeam<std::string> {
public:
    explicit ScopedJournalSocketPath(std::string path) : ScopedSeam(&SetJournalSocketPath, std::move(path)) {}
};
#endif
