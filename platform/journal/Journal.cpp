#include "platform/journal/Journal.h"

#include "platform/journal/SystemJournal.h"

#include <mutex>
#include <utility>

namespace {
std::mutex& WriterMutex() {
    static std::mutex mutex;
    return mutex;
}

JournalWriter& Writer() {
    static JournalWriter writer;
    return writer;
}
}  // namespace

void WriteJournal(const std::string& source, JournalLevel level, const std::string& text) {
    JournalWriter writer;
    {
        const std::lock_guard lock(WriterMutex());
        writer = Writer();
    }
    try {
        if (writer)
            writer(source, level, text);
        else
            WriteSystemJournal(source, level, text);
    } catch (...) {
        // A journal is a record beside the work, never a reason for it to fail.
    }
}

JournalWriter SetJournalWriter(JournalWriter writer) {
    const std::lock_guard lock(WriterMutex());
    return std::exchange(Writer(), std::move(writer));
}
