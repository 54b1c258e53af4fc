#include "platform/tcp/HostName.h"

#include <boost/asio/ip/address_v6.hpp>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

#include <algorithm>

namespace {

constexpr std::size_t MaxNameLength = 253;  // without the trailing dot
constexpr std::size_t MaxLabelLength = 63;
constexpr std::size_t MessageLength = 64;

bool IsSpaceOrControl(char c) {
    // Where char is signed, bytes of UTF-8 text from 0x80 up would be negative and pass for
    // control characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

[[noreturn]] void Refuse(std::string_view host, const char* reason) {
    throw Exception("Invalid host name '" + HostForMessage(host) + "': " + reason);
}

}  // namespace

void CheckHostName(std::string_view host) {
    if (host.empty())
        throw Exception("Invalid host name: no host given");
    for (char c : host)
        if (IsSpaceOrControl(c))
            Refuse(host, "contains spaces or control characters");
    std::string_view name = host;
    // A lone "." keeps its dot and is then refused for its empty label. The length limit applies
    // after the dot is gone.
    if (name.size() > 1 && name.back() == '.')
        name.remove_suffix(1);
    if (name.size() > MaxNameLength)
        Refuse(host, "longer than 253 characters");
    if (name.find(':') != std::string_view::npos)
        Refuse(host, "':' belongs only in a numeric IPv6 address");
    std::size_t start = 0;
    std::string_view lastLabel;
    while (true) {
        const std::size_t dot = name.find('.', start);
        // For "a..b" the first label has length 1; the next search starts at 2, finds the dot at 2
        // and gives length 0, an empty label.
        const std::size_t length = (dot == std::string_view::npos ? name.size() : dot) - start;
        if (length == 0)
            Refuse(host, "empty label");
        if (length > MaxLabelLength)
            Refuse(host, "label longer than 63 characters");
        if (dot == std::string_view::npos) {
            lastLabel = name.substr(start);
            break;
        }
        start = dot + 1;
    }
    // No top-level domain is all digits: this is a mistyped address (callers parse valid ones
    // first), and a lookup would only send it to the name servers.
    if (std::all_of(lastLabel.begin(), lastLabel.end(), [](char c) { return c >= '0' && c <= '9'; }))
        Refuse(host, "not a valid IP address");
}

std::string HostForMessage(std::string_view host) {
    std::string shown;
    shown.reserve(host.size() < 256 ? host.size() : 256);
    for (char c : host)
        shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    // Measured after the replacement, and in the same unit as the cut below; the dots come on top
    // of the limit.
    if (Utf16Length(shown) <= MessageLength)
        return shown;
    return LeftUtf16(shown, MessageLength) + "...";
}

bool InInvalidDomain(std::string_view host) {
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    constexpr std::string_view tld = "invalid";
    // The size test must come first, or the subtraction would wrap around for a shorter host.
    if (host.size() < tld.size() || !SameTextAscii(host.substr(host.size() - tld.size()), tld))
        return false;
    // The suffix must be a whole label: "host.invalid" has a dot at index 12 - 7 - 1 = 4 and
    // matches, while "myinvalid" has a 'y' before it and does not.
    return host.size() == tld.size() || host[host.size() - tld.size() - 1] == '.';
}

bool IsIPv6Literal(std::string_view text) {
    // The system would take any text after "%" as a zone; only an interface's name or number is.
    if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
        const std::string_view zone = text.substr(percent + 1);
        if (zone.empty()) return false;
        for (const char c : zone) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                               c == '.' || c == '_' || c == '~';
            if (!plain) return false;
        }
    }
    boost::system::error_code error;
    boost::asio::ip::make_address_v6(std::string(text), error);
    return !error;
}
