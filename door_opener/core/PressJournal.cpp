#include "door_opener/core/PressJournal.h"

#include "platform/base/Text.h"
#include "platform/journal/Journal.h"


namespace {
// A value as it is when it is a plain word, else in double quotes with JSON's escapes, so that
// no line end or quote of a name or message can break the entry or pass for a field of its own.
std::string Value(const std::string& text) {
    bool plain = !text.empty();
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '"' || c == '\\' || c == '=') plain = false;
    }
    if (plain) return text;
    std::string quoted = "\"";
    AppendJSONEscaped(quoted, text);  // UTF-8 stays as it is
    return quoted + "\"";
}

std::string Number(const std::optional<std::int32_t>& v) { return v ? IntToStr(*v) : "-"; }

const char* OutcomeWord(PressOutcome outcome) {
    switch (outcome) {
    case PressOutcome::Delivered: return "delivered";
    case PressOutcome::Failed: return "failed";
    case PressOutcome::Cancelled: return "cancelled";
    }
    return "unknown";
}
}  // namespace

DoorPress PressOf(std::int64_t n, const DoorRecord& record, TDateTime pressedAt) {
    return DoorPress{n, record.name, record.ip, record.relay, record.openTime, pressedAt};
}

std::string PressJournalText(const DoorPress& press, PressOutcome outcome, const std::string& failure,
                             const std::string& program, const std::string& operatorName) {
    const TDateTime local = press.pressedAt.ToLocal();
    std::string text = "door press: door=" + IntToStr(press.door) + " name=" + Value(press.name) +
                       " address=" + Value(press.address) + " relay=" + Number(press.relay) +
                       " open_time=" + Number(press.openTime) +
                       " at=" + DateToISO8601(local, press.pressedAt.LocalOffsetMinutes()) +
                       " outcome=" + OutcomeWord(outcome);
    if (outcome == PressOutcome::Failed) text += " message=" + Value(failure);
    text += " operator=" + Value(operatorName) + " program=" + Value(program);
    return text;
}

void JournalPress(const DoorPress& press, PressOutcome outcome, const std::string& failure,
                  const std::string& program) {
    try {
        WriteJournal(kPressJournalSource, outcome == PressOutcome::Failed ? JournalLevel::Warning : JournalLevel::Notice,
                     PressJournalText(press, outcome, failure, program, LoginName()));
    } catch (...) {
        // The press is done (or not) whatever the journal makes of it.
    }
}
