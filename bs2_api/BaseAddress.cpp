#include "bs2_api/BaseAddress.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/tcp/HostName.h"

namespace {

// Compared as unsigned char because plain char may be signed: a UTF-8 byte such as 0xC3 would then
// be negative and count as a control character.
bool IsSpaceOrControl(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code <= 0x20 || code == 0x7F;
}

// The host and port checks shared by the REST and the event-stream addresses.
void CheckHostAndPort(const std::string& host, const std::string& port) {
    if (host.empty()) throw Exception("Invalid server address: the address is empty");
    for (char c : host) {
        if (c == '/' || c == '?' || c == '#' || c == '@' || IsSpaceOrControl(c)) {
            throw Exception("Invalid server address '" + host +
                            "': it may not hold '/', '?', '#', '@', spaces or control characters");
        }
    }
    if (host.find_first_of("[]") != std::string::npos) {
        const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
        if (!bracketed || !IsIPv6Literal(host.substr(1, host.size() - 2))) {
            throw Exception("Invalid server address '" + host +
                            "': only an IPv6 address goes between '[' and ']', as in [2001:db8::7]");
        }
    }
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    std::int32_t number = 0;
    if (!digits || !TryStrToInt(port, number) || number < 1 || number > 65535) {
        throw Exception("Invalid server port '" + port + "': it must be a number from 1 to 65535");
    }
}

}  // namespace

std::string MakeBaseAddress(bool isHTTPS, const std::string& host, const std::string& port) {
    CheckHostAndPort(host, port);
    return std::string(isHTTPS ? "https" : "http") + "://" + host + ":" + port + "/api/";
}

std::string MakeEventStreamAddress(bool isHTTPS, const std::string& host, const std::string& port) {
    CheckHostAndPort(host, port);
    return std::string(isHTTPS ? "wss" : "ws") + "://" + host + ":" + port + "/wsapi";
}

void CheckBaseAddress(const std::string& base) {
    const std::string lower = AsciiLower(base);
    const bool scheme = lower.starts_with("http://") || lower.starts_with("https://");
    bool clean = true;
    for (char c : base) clean = clean && !IsSpaceOrControl(c);
    if (!scheme || !clean || !base.ends_with("/")) {
        throw Exception("Invalid server address '" + base +
                        "': it must be an http:// or https:// address ending with '/'");
    }
}
