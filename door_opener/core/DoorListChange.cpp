#include "door_opener/core/DoorListChange.h"

#include <algorithm>

namespace {
// Beyond this many door comparisons the middle of the lists is left unmatched: an editor open on
// thousands of doors rewritten elsewhere shows them afresh rather than spend seconds matching.
constexpr std::size_t kMaxComparisons = 4'000'000;
}  // namespace

bool SameDoorValues(const DoorRecord& before, const DoorRecord& now) { return before == now; }

bool SameDoorAddressAndName(const DoorRecord& before, const DoorRecord& now) {
    return before.ip == now.ip && before.name == now.name;
}

std::vector<std::int64_t> MatchDoors(const std::vector<DoorRecord>& before, const std::vector<DoorRecord>& now,
                                     const TSameDoor& same) {
    std::vector<std::int64_t> where(before.size(), -1);
    // The common head and tail.
    std::size_t head = 0;
    while (head < before.size() && head < now.size() && same(before[head], now[head])) {
        where[head] = static_cast<std::int64_t>(head);
        ++head;
    }
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < now.size() - head &&
           same(before[before.size() - 1 - tail], now[now.size() - 1 - tail])) {
        where[before.size() - 1 - tail] = static_cast<std::int64_t>(now.size() - 1 - tail);
        ++tail;
    }
    // The middle: the longest common subsequence, by the table of its lengths from the back.
    const std::size_t rows = before.size() - head - tail;
    const std::size_t columns = now.size() - head - tail;
    if (rows == 0 || columns == 0 || rows > kMaxComparisons / columns) return where;
    const std::size_t width = columns + 1;
    std::vector<std::uint32_t> length((rows + 1) * width, 0);
    for (std::size_t i = rows; i-- > 0;)
        for (std::size_t j = columns; j-- > 0;)
            length[i * width + j] = same(before[head + i], now[head + j])
                                        ? length[(i + 1) * width + j + 1] + 1
                                        : std::max(length[(i + 1) * width + j], length[i * width + j + 1]);
    for (std::size_t i = 0, j = 0; i < rows && j < columns;) {
        if (same(before[head + i], now[head + j]) &&
            length[i * width + j] == length[(i + 1) * width + j + 1] + 1) {
            where[head + i] = static_cast<std::int64_t>(head + j);
            ++i;
            ++j;
        } else if (length[(i + 1) * width + j] >= length[i * width + j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return where;
}
