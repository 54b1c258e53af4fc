#pragma once
// Collection of event types filled by getEventTypesList, which only appends to it. It owns its
// entries; an entry is in the list from the moment it is created, also when loading it fails.

#include <memory>
#include <string>
#include <vector>

#include "bs2_api/TEventType.h"

class TEventTypes {
public:
    std::vector<std::unique_ptr<TEventType>> eventTypes;
    std::string message;      // not filled by any call
    std::string status_code;  // not filled by any call
};
