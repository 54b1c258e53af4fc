/*
 * Turns the rows of a reply into users at the end of the owned list, and finds a user by id with a
 * linear scan.
 */
#include "bs2_api/TUsers.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "bs2_api/ReplyShape.h"

std::int32_t TUsers::Find(const std::string& UserId) const {
    // The position is returned as an int32, so the scan stops where that type ends.
    const std::size_t last = std::min<std::size_t>(user.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < last; ++i) {
        if (user[i] && user[i]->UserId() == UserId) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void TUsers::AppendRows(const TJSONValue& rows) {
    const std::span<const TJSONValue> elements = ElementsOf(rows, "UserCollection.rows");
    // Room for the rows at once, growing geometrically: a reply may hold many "rows".
    const std::size_t need = user.size() + elements.size();
    // Reserving exactly `need` would reallocate for every small reply: with 100 users at capacity
    // 100, 10 more rows reserve 200, not 110.
    if (need > user.capacity()) user.reserve(std::max(need, 2 * user.capacity()));
    for (const TJSONValue& row : elements) {
        user.push_back(std::make_unique<TUser>());
        user.back()->Load(row, false);
    }
}
