#pragma once
// What getUsersList does with a reply once it has arrived: parse it and load every row of
// "UserCollection.rows" into a TUser of `users` (the same TUsers::AppendRows the call uses). The
// reply's tree is freed before it returns, as the client frees it at its next request; the users
// are the caller's, freed when the caller is done with them (timed apart by the benchmarks).
// Returns the users read.

#include <stdexcept>
#include <string_view>

#include "bs2_api/TUsers.h"
#include "platform/json/Json.h"

namespace bench {

inline std::size_t ReadUsers(std::string_view text, TUsers& users) {
    const TJSONDocument document = TJSONDocument::Parse(text);
    const TJSONValue* rows = document.Root().FindPath("UserCollection.rows");
    if (!rows) throw std::runtime_error("the reply holds no UserCollection.rows");
    users.AppendRows(*rows);
    return users.user.size();
}

}  // namespace bench
