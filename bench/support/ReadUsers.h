#pragma once
// What getUsersList does with a reply once it has arrived: parse it where it is, as the reply
// holder does with the body the HTTP client received, and load every row of
// "UserCollection.rows" into a TUser of `users` (the same TUsers::AppendRows the call uses). The
// reply's tree is freed before it returns, as the client frees it at its next request; the users
// are the caller's, freed when the caller is done with them (timed apart by the benchmarks).
// `reply` must have the spare capacity the HTTP client reserves past a body
// (THttpReply::kBodySpareRoom), or it is copied first. Returns the users read.

#include <stdexcept>
#include <string>

#include "bs2_api/TUsers.h"
#include "platform/json/Json.h"

namespace bench {

inline std::size_t ReadUsers(std::string& reply, TUsers& users) {
    const TJSONDocument document = TJSONDocument::ParseInPlace(reply);
    const TJSONValue* rows = document.Root().FindPath("UserCollection.rows");
    if (!rows) throw std::runtime_error("the reply holds no UserCollection.rows");
    users.AppendRows(*rows);
    return users.user.size();
}

}  // namespace bench
