#pragma once
// How much of what a socket sent the peer has not acknowledged yet, where the system tells.

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <optional>

// Bytes written that the peer has not acknowledged, plus 1 for the end of stream once a shutdown
// has queued it; nothing where the system has no such query.
std::optional<std::size_t> UnacknowledgedBytes(boost::asio::ip::tcp::socket& socket);
