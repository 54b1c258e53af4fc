#pragma once
// The relay command of a door controller: one JSON text sent as it is over TCP (port 65442),
// with no line end, terminator or length prefix; the controller sends nothing back. The spacing
// is part of the format the controllers parse, so the text is built piece by piece, never by a
// JSON writer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr int kDoorControllerPort = 65442;
// A press (the window's door button and `doorctl doors open` alike) sends the command this long
// after the connection is reported, not from inside the connected event.
constexpr int kRelayCommandDelayMs = 100;
// A press's time-out: the connection (name resolution included) gets this long, and so do the
// send and the close after it.
constexpr int kPressTimeoutSeconds = 3;

// relay: the relay number as stored (0, 1 or 2 in practice); openTime: the opening time as
// stored, sent unchanged. Both are written in decimal, a minus sign when negative.
std::string BuildRelayCommand(std::int32_t relay, std::int32_t openTime);

struct RelayCommandArgs {
    std::int32_t relay = 0;
    std::int32_t openTime = 0;
};

// The relay and opening time of `text` when it is exactly a relay command as BuildRelayCommand
// makes it (same spacing, nothing before or after); nothing otherwise.
std::optional<RelayCommandArgs> ParseRelayCommand(std::string_view text);

class TRegistry;
class DoorValues;

// What pressing door `n` sends, and where: the controller's address and the relay command built
// from the stored relay and opening time, the three read together (one state of the settings).
// Raises Exception when one of them is missing or unreadable; nothing is sent then.
struct DoorOpening {
    std::string host;
    std::string command;
};
DoorOpening ReadDoorOpening(TRegistry& reg, std::int64_t n);
// The same from door values read before.
DoorOpening DoorOpeningOf(const DoorValues& values, std::int64_t n);
