#pragma once
// How a door list read earlier maps onto the list as it is now, after another program inserted,
// deleted or edited doors: which door of the earlier list stands where now. Doors have no identity
// of their own beyond their values, so a door is found again by its values, keeping the order of
// the list (the longest run of doors common to both, in order). Qt-free.

#include "door_opener/core/DoorList.h"

#include <cstdint>
#include <functional>
#include <vector>

using TSameDoor = std::function<bool(const DoorRecord& before, const DoorRecord& now)>;

// Every value alike: what an editor row shows.
bool SameDoorValues(const DoorRecord& before, const DoorRecord& now);
// The address and the name alike: what a panel button stands for.
bool SameDoorAddressAndName(const DoorRecord& before, const DoorRecord& now);

// For each door of `before`, its index in `now`, or -1 where it is no longer found (deleted, or
// changed by someone else). Doors found keep their order; among equal doors, the earliest match.
// The doors in the same place at both ends are matched in linear time; what lies between them is
// compared door against door only up to a bound (a few million comparisons), beyond which it
// counts as not found.
std::vector<std::int64_t> MatchDoors(const std::vector<DoorRecord>& before, const std::vector<DoorRecord>& now,
                                     const TSameDoor& same);
