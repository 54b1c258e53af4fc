#include "bs2_api/TUsers.h"

#include <algorithm>
#include <cstddef>
#include <limits>

std::int32_t TUsers::Find(const std::string& UserId) const {
    const std::size_t last = std::min<std::size_t>(user.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t i = 0; i < last; ++i) {
        if (user[i] && user[i]->UserId() == UserId) return static_cast<std::int32_t>(i);
    }
    return -1;
}
