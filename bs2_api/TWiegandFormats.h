#pragma once
// Collection of Wiegand formats filled by getWiegandFormats, which only appends to it. It owns
// its entries; an entry is in the list from the moment it is created, also when loading fails.

#include <memory>
#include <string>
#include <vector>

#include "bs2_api/TWiegandFormat.h"

class TWiegandFormats {
public:
    std::vector<std::unique_ptr<TWiegandFormat>> wiegandFormat;
    std::string message;      // not filled by any call
    std::string status_code;  // not filled by any call
};
