#pragma once
// Collection of devices filled by getDevicesList, which only appends to it. It owns its devices;
// a device is in the list from the moment it is created, also when loading it fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bs2_api/TDevice.h"

class TDevices {
public:
    std::vector<std::unique_ptr<TDevice>> device;
    std::string message;      // not filled by any call
    std::string status_code;  // not filled by any call
    std::int32_t total = 0;   // not filled by any call
};
