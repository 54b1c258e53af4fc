#pragma once
// The parts of a ws:// or wss:// address that a connection needs.

#include <cstdint>
#include <string>

struct TWebSocketURL {
    bool secure = false;     // wss
    std::string host;        // as written, without the brackets of an IPv6 address
    std::uint16_t port = 0;  // 80 or 443 when the address gives none
    std::string target;      // path and query, at least "/"
    std::string hostHeader;  // host[:port] as the Host header writes it (brackets kept)
};

// Raises Exception naming the fault for anything but "ws://" or "wss://" (any letter case), a
// host (an IPv6 address between "[" and "]"; brackets around anything else are refused), an
// optional port 1-65535 and an optional path and query; user information ("@"), a fragment
// ("#"), spaces and control characters are refused.
TWebSocketURL ParseWebSocketURL(const std::string& url);
