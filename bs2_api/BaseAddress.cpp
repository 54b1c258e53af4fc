#include "bs2_api/BaseAddress.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {

bool IsSpaceOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

}  // namespace

std::string MakeBaseAddress(bool isHTTPS, const std::string& host, const std::string& port) {
    if (host.empty()) throw Exception("Invalid server address: the address is empty");
    for (const char c : host) {
        const bool control = IsSpaceOrControl(static_cast<unsigned char>(c));
        if (c == '/' || c == '?' || c == '#' || c == '@' || control) {
            throw Exception("Invalid server address '" + host +
                            "': it may not hold '/', '?', '#', '@', spaces or control characters");
        }
    }
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) digits = digits && c >= '0' && c <= '9';
    std::int32_t number = 0;
    if (!digits || !TryStrToInt(port, number) || number < 1 || number > 65535) {
        throw Exception("Invalid server port '" + port + "': it must be a number from 1 to 65535");
    }
    return std::string(isHTTPS ? "https" : "http") + "://" + host + ":" + port + "/api/";
}

void CheckBaseAddress(const std::string& base) {
    const std::string lower = AsciiLower(base);
    const bool scheme = lower.starts_with("http://") || lower.starts_with("https://");
    bool clean = true;
    for (const char c : base) clean = clean && !IsSpaceOrControl(static_cast<unsigned char>(c));
    if (!scheme || !clean || !base.ends_with("/")) {
        throw Exception("Invalid server address '" + base +
                        "': it must be an http:// or https:// address ending with '/'");
    }
}
