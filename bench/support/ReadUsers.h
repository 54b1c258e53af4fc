#pragma once
// What getUsersList does with a reply once it has arrived: parse it and load every row of
// "UserCollection.rows" into a TUser. Returns the users read.

#include <memory>
#include <string_view>

#include "bs2_api/TUsers.h"
#include "platform/json/Json.h"

namespace bench {

inline std::size_t ReadUsers(std::string_view text) {
    const TJSONDocument document = TJSONDocument::Parse(text);
    TUsers users;
    for (const TJSONValue& row : document.Root().FindPath("UserCollection.rows")->Elements()) {
        users.user.push_back(std::make_unique<TUser>());
        users.user.back()->Load(row, false);
    }
    return users.user.size();
}

}  // namespace bench
