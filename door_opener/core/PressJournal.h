#pragma once
// The press journal: every press of a door, by the window or by doorctl, as one entry in the
// system's journal (Journal.h) under kPressJournalSource, so that after an incident the
// administrator can tell who opened which door, when, from which program, and with what outcome.
// An entry holds the door's index, name, address, relay and opening time, the moment of the press,
// the outcome (with the failure's message), the operator's login name and the program. Nothing
// secret is part of a door, so nothing secret goes there. Qt-free.

#include "door_opener/core/DoorList.h"
#include "platform/datetime/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>

// The name the journal shows the entries under, for the window and doorctl alike.
constexpr const char* kPressJournalSource = "ormel-door-opener";

struct DoorPress {
    std::int64_t door = 0;
    std::string name;
    std::string address;
    std::optional<std::int32_t> relay;
    std::optional<std::int32_t> openTime;
    TDateTime pressedAt;  // UTC
};

// Door `n` pressed at `pressedAt`, with its values as `record` holds them.
DoorPress PressOf(std::int64_t n, const DoorRecord& record, TDateTime pressedAt = TDateTime::NowUTC());

enum class PressOutcome {
    Delivered,  // the command went out and the connection closed cleanly
    Failed,     // `failure` says why
    Cancelled,  // the operator answered the door's question with Cancel: nothing was sent
};

// The entry's text: one line of key=value pairs, a value with spaces, quotes, "=" or control
// characters in double quotes with JSON's escapes ("\"", "\\", "\n", "\u0007"), so no name or
// message can break the line or pass for another field. The moment is local time with its offset.
std::string PressJournalText(const DoorPress& press, PressOutcome outcome, const std::string& failure,
                             const std::string& program, const std::string& operatorName);

// Writes the entry (as a warning when the press failed) for the user this process runs as.
// Never raises.
void JournalPress(const DoorPress& press, PressOutcome outcome, const std::string& failure,
                  const std::string& program);
