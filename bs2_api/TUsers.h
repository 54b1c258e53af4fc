#pragma once
// Collection of users filled by the user list walks, which only append to it. It owns its users;
// a user is in the list from the moment it is created, also when loading it fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bs2_api/TUser.h"
#include "platform/json/Json.h"

class TUsers {
public:
    std::vector<std::unique_ptr<TUser>> user;
    std::string message;      // not filled by any call
    std::string status_code;  // not filled by any call
    std::int32_t total = 0;   // not filled by any call

    // Appends one user per element of `rows` (a reply's "UserCollection.rows"), each in the list
    // before it is loaded without the photo; a user that fails to load stays, partly filled, and
    // the error goes on. Raises Exception when `rows` is not an array (null counts as empty).
    void AppendRows(const TJSONValue& rows);

    // Position (from 0) of the first user whose UserId is exactly `UserId`, or -1.
    std::int32_t Find(const std::string& UserId) const;
};
