// The WebSocket address parser.
// Oracles: any text is taken apart or refused with the plain error; what is taken apart names one
// host (no brackets, no user information, no spaces or control characters; one with a ':' is an
// IPv6 address), a port from 1 to 65535 and a target starting with "/"; the Host header agrees
// with the parts, and the address rebuilt from them is taken apart into the same parts.

#include "platform/tcp/HostName.h"
#include "platform/websocket/WebSocketURL.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

bool Clean(const std::string& text) {
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code <= 0x20 || code == 0x7F) return false;
    }
    return true;
}

bool SameParts(const TWebSocketURL& a, const TWebSocketURL& b) {
    return a.secure == b.secure && a.host == b.host && a.port == b.port && a.target == b.target &&
           a.hostHeader == b.hostHeader;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    TWebSocketURL parts;
    if (!SucceedsOrRaisesPlainError([&] { parts = ParseWebSocketURL(url); }, "ParseWebSocketURL")) return 0;

    FUZZ_CHECK(!parts.host.empty(), "the host is not empty");
    FUZZ_CHECK(parts.host.find_first_of("[]@/?#") == std::string::npos, "the host holds no brackets or delimiters");
    FUZZ_CHECK(Clean(parts.host) && Clean(parts.target), "no spaces or control characters");
    const bool ipv6 = parts.host.find(':') != std::string::npos;
    FUZZ_CHECK(!ipv6 || IsIPv6Literal(parts.host), "a host with ':' is an IPv6 address");
    FUZZ_CHECK(parts.port >= 1, "the port is 1-65535");
    FUZZ_CHECK(!parts.target.empty() && parts.target.front() == '/', "the target starts with '/'");
    const std::string host = ipv6 ? "[" + parts.host + "]" : parts.host;
    FUZZ_CHECK(parts.hostHeader == host || parts.hostHeader.starts_with(host + ":"), "the Host header names the host");

    const std::string rebuilt = std::string(parts.secure ? "wss://" : "ws://") + parts.hostHeader + parts.target;
    TWebSocketURL again;
    FUZZ_CHECK(SucceedsOrRaisesPlainError([&] { again = ParseWebSocketURL(rebuilt); }, "ParseWebSocketURL (rebuilt)"),
               "the rebuilt address is taken apart");
    FUZZ_CHECK(SameParts(parts, again), "the rebuilt address has the same parts");
    return 0;
}
