// The Application event log: one event per entry, the text as its one insertion string, under
// the source's name. The source needs no registration to be written; without a message file the
// event viewer shows the text below its note that the description is missing.

#include "platform/journal/SystemJournal.h"

#include "platform/base/Text.h"

#include <windows.h>

#include <string>

namespace {
constexpr DWORD kPressEventId = 1;

std::wstring Wide(const std::string& utf8) {
    const std::u16string text = Utf8ToUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}
}  // namespace

void WriteSystemJournal(const std::string& source, JournalLevel level, const std::string& text) noexcept {
    try {
        const std::wstring name = Wide(source);
        HANDLE log = RegisterEventSourceW(nullptr, name.c_str());
        if (!log) return;
        const std::wstring entry = Wide(text);
        LPCWSTR strings[] = {entry.c_str()};
        const WORD type = level == JournalLevel::Warning ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE;
        ReportEventW(log, type, 0, kPressEventId, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(log);
    } catch (...) {
    }
}

std::string LoginName() {
    wchar_t name[257];  // UNLEN + 1
    DWORD size = sizeof name / sizeof name[0];
    if (!GetUserNameW(name, &size) || size == 0) return {};
    return Utf16ToUtf8(std::u16string(name, name + size - 1));
}
