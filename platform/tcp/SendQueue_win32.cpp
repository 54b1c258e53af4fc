#include "platform/tcp/SendQueue.h"

// Windows has no plain query for unacknowledged bytes: closing waits for the peer's end of stream.
std::optional<std::size_t> UnacknowledgedBytes(boost::asio::ip::tcp::socket&) {
    return std::nullopt;
}
