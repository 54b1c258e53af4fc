#pragma once
// The door list as it lives in the settings folder: four values per door, numbered from 0, and
// the run of indexes whose IP value is not empty. There is no in-memory model.

#include <cstdint>
#include <string>

class TRegistry;

std::string DoorIpValueName(std::int64_t n);        // "App_Ormel_IP_" + n
std::string DoorNameValueName(std::int64_t n);      // "App_Ormel_NAME_" + n
std::string DoorRelayValueName(std::int64_t n);     // "App_Ormel_RELAY_" + n
std::string DoorOpenTimeValueName(std::int64_t n);  // "App_Ormel_OPEN_TIME_" + n

// Number of doors: the first index whose IP value is missing or empty, read through an open key.
std::int64_t ReadDoorCount(TRegistry& reg);
