#include "platform/websocket/WebSocketURL.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/tcp/HostName.h"

namespace {

bool IsSpaceOrControl(char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character without this cast.
    const auto code = static_cast<unsigned char>(c);
    return code <= 0x20 || code == 0x7F;
}

[[noreturn]] void Refuse(const std::string& url, const std::string& why) {
    std::string shown;
    // The message quotes at most 200 bytes and shows control characters as '?', so a line break in
    // the address can't split it.
    for (char c : url.substr(0, 200)) shown += (IsSpaceOrControl(c) && c != ' ') ? '?' : c;
    throw Exception("Invalid WebSocket address '" + shown + "': " + why);
}

}  // namespace

TWebSocketURL ParseWebSocketURL(const std::string& url) {
    TWebSocketURL result;
    for (char c : url) {
        if (IsSpaceOrControl(c)) Refuse(url, "it may not hold spaces or control characters");
    }
    const std::string lower = AsciiLower(url);
    std::size_t at = 0;
    if (lower.starts_with("ws://")) {
        at = 5;
    } else if (lower.starts_with("wss://")) {
        result.secure = true;
        at = 6;
    } else {
        Refuse(url, "it must start with ws:// or wss://");
    }
    if (url.find('#') != std::string::npos) Refuse(url, "it may not hold a fragment ('#')");

    const std::size_t authorityEnd = url.find_first_of("/?", at);
    const std::string authority = url.substr(at, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - at);
    result.target = authorityEnd == std::string::npos ? "/" : url.substr(authorityEnd);
    if (result.target.front() == '?') result.target = "/" + result.target;
    if (authority.find('@') != std::string::npos) Refuse(url, "it may not hold user information ('@')");

    std::string portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) Refuse(url, "an IPv6 address lacks its ']'");
        result.host = authority.substr(1, close - 1);
        if (!IsIPv6Literal(result.host)) Refuse(url, "only an IPv6 address goes between '[' and ']'");
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') Refuse(url, "text follows the IPv6 address");
        if (!rest.empty()) portText = rest.substr(1);
        if (!rest.empty() && portText.empty()) Refuse(url, "the port is empty");
    } else {
        if (authority.find_first_of("[]") != std::string::npos)
            Refuse(url, "'[' and ']' belong only around an IPv6 address");
        const std::size_t colon = authority.find(':');
        result.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty()) Refuse(url, "the port is empty");
        }
    }
    if (result.host.empty()) Refuse(url, "the host is empty");

    result.port = result.secure ? 443 : 80;
    if (!portText.empty()) {
        bool digits = portText.size() <= 5;
        for (char c : portText) digits = digits && c >= '0' && c <= '9';
        std::int32_t number = 0;
        if (!digits || !TryStrToInt(portText, number) || number < 1 || number > 65535)
            Refuse(url, "the port must be a number from 1 to 65535");
        result.port = static_cast<std::uint16_t>(number);
    }
    const bool ipv6 = result.host.find(':') != std::string::npos;
    result.hostHeader = (ipv6 ? "[" + result.host + "]" : result.host);
    if (!portText.empty()) result.hostHeader += ":" + portText;
    return result;
}
