#pragma once
// The door list as it lives in the settings folder: four values per door, numbered from 0, and
// the run of indexes whose IP value is not empty. A door may hold a fifth, optional value: whether
// a press asks the operator first (absent means no; the family's other programs never write it). There is no in-memory model: every reader and
// every renumbering works on an open key, so what the settings hold is the list. Qt-free.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TRegistry;
struct RegValueView;

std::string DoorIpValueName(std::int64_t n);        // "App_Ormel_IP_" + n
std::string DoorNameValueName(std::int64_t n);      // "App_Ormel_NAME_" + n
std::string DoorRelayValueName(std::int64_t n);     // "App_Ormel_RELAY_" + n
std::string DoorOpenTimeValueName(std::int64_t n);  // "App_Ormel_OPEN_TIME_" + n
std::string DoorConfirmValueName(std::int64_t n);   // "App_Ormel_CONFIRM_" + n, a Boolean

// Number of doors: the first index whose IP value is missing or empty, read through an open key
// in one read (DoorValues). Raises Exception when an IP can't be read (a value of another type).
std::int64_t ReadDoorCount(TRegistry& reg);

// One door's stored values. A missing text reads as empty; a relay or opening time that is
// missing or not an integer is empty here, for the reader to default. `confirm`: a press asks
// first; false when the value is absent or not a Boolean (an integer).
struct DoorRecord {
    std::string ip;
    std::string name;
    std::optional<std::int32_t> relay;
    std::optional<std::int32_t> openTime;
    bool confirm = false;
    bool operator==(const DoorRecord&) const = default;
};

// Door `n`, its values read together (one state of the settings). Raises Exception when the IP
// or the name can't be read (a value of another type, an unreadable store).
DoorRecord ReadDoor(TRegistry& reg, std::int64_t n);

// The door list, from index 0 up to the first missing or empty IP. The editor always has a first
// row, whatever door 0 holds: with FirstDoor::Always door 0 is read even when its IP is empty, and
// the list goes on from index 1. A failure ends the reading: the doors read before it are kept,
// and `failure` holds its message. An editor that inserted a door (stored with an empty IP) or
// emptied a door's IP still shows the doors after it: `emptyIpsBefore` keeps in the list each door
// below that index whose IP is stored, empty or not.
enum class FirstDoor { IfItHasAnIp, Always };
struct DoorListReading {
    std::vector<DoorRecord> doors;
    std::optional<std::string> failure;
};

// The values of a door.
enum class DoorField { Ip, Name, Relay, OpenTime, Confirm };

// The door values of an open key as one read of all its values found them (TRegistry::
// ForEachValue): one state of the settings, whatever another program writes meanwhile. Every
// reading below gives what the registry's own reads of those values would have given then,
// failures and their messages included. Holds the doors up to the number of values stored, which
// is every door the list can have (door n needs n + 1 IPs); a door beyond reads as not stored.
class DoorValues {
public:
    // Raises Exception when the key's values can't be read.
    explicit DoorValues(TRegistry& reg);
    // Door `n` alone, its values read together; the other doors read as not stored.
    DoorValues(TRegistry& reg, std::int64_t n);

    std::int64_t Count() const;                              // as ReadDoorCount
    DoorRecord Door(std::int64_t n) const;                   // as ReadDoor
    DoorListReading List(FirstDoor first, std::int64_t emptyIpsBefore = 0) const;  // as ReadDoorList
    // Value `field` of door `n` as stored, nullptr when it is not; valid while this object is.
    const RegValueView* Find(DoorField field, std::int64_t n, RegValueView& view) const;

private:
    struct Stored {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        std::size_t offset = 0;  // into data_
        bool stored = false;
    };
    Stored Keep(const RegValueView& value);
    void ReadAfterIp(DoorRecord& door, std::int64_t n) const;  // the name and the rest, as Door
    std::int64_t first_ = 0;  // the door that doors_[0] holds
    std::vector<std::array<Stored, 5>> doors_;  // by DoorField
    std::vector<std::uint8_t> data_;  // the data of every door value, one after another
};

DoorListReading ReadDoorList(TRegistry& reg, FirstDoor first = FirstDoor::IfItHasAnIp, std::int64_t emptyIpsBefore = 0);

// Whether pressing door `n` asks first, read as ReadDoor reads it.
bool ReadDoorConfirm(TRegistry& reg, std::int64_t n);
// Stores whether door `n` asks first: true as the Boolean, false by removing the value, so a door
// that doesn't ask holds exactly what it held before the choice existed.
void StoreDoorConfirm(TRegistry& reg, std::int64_t n, bool confirm);

// Copies the values of door `from` to door `to`: the four always, the ask-first value where
// `from` holds one as an integer (removed at `to` where it doesn't). Raises Exception when one of
// the four of `from` is missing or of the wrong type; the values copied before it stay.
void CopyDoorValues(TRegistry& reg, std::int64_t from, std::int64_t to);

// Opens index `at` (0 <= at <= count) in a list of `count` doors: doors at..count-1 move on by
// one, from the last down so none is overwritten before it has moved, then the IP and the name
// of `at` are emptied and it doesn't ask first. Its relay and opening time keep the copy of the
// door that moved on (none when `at` == count). No rollback: a failure half-way leaves the moves
// already done.
void OpenDoorIndex(TRegistry& reg, std::int64_t at, std::int64_t count);

// Closes index `at` (0 <= at < count) in a list of `count` doors: doors at+1..count-1 move up by
// one, and the values of the last index, now unused, are deleted. No rollback.
void CloseDoorIndex(TRegistry& reg, std::int64_t at, std::int64_t count);
