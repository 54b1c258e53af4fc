#pragma once
// How much of what a socket sent the peer has not acknowledged yet, where the system tells.

#include <boost/asio/ip/tcp.hpp>

#include <cstddef>
#include <optional>

// Bytes written (the FIN after a shutdown included) that the peer has not acknowledged; nothing
// where the system has no such query. 0 means the peer's stack holds every byte and the end of
// the stream, so closing can lose nothing.
std::optional<std::size_t> UnacknowledgedBytes(boost::asio::ip::tcp::socket& socket);
