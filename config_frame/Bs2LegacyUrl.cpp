/*
 * Cuts an old API URL down to address and port by trimming text, validating neither part.
 */
#include "config_frame/Bs2LegacyUrl.h"

#include "platform/base/Text.h"

namespace {
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           SameTextAscii(text.substr(text.size() - suffix.size()), suffix);
}
}  // namespace

Bs2LegacyAddress ParseBs2LegacyUrl(const std::string& url) {
    std::string rest = url;
    // The scheme has to go before the split below, which would otherwise stop at the scheme's own
    // colon.
    for (const char* scheme : {"https:", "http:"}) {
        if (StartsWithNoCase(rest, scheme)) {
            rest.erase(0, std::char_traits<char>::length(scheme));
            break;
        }
    }
    if (EndsWithNoCase(rest, "/api/"))
        rest.erase(rest.size() - 5);
    else if (EndsWithNoCase(rest, "/api"))
        rest.erase(rest.size() - 4);
    std::string noSlashes;
    for (char c : rest)
        if (c != '/') noSlashes += c;

    Bs2LegacyAddress result;
    const std::size_t colon = noSlashes.find(':');
    if (colon == std::string::npos) {
        result.address = noSlashes;
    } else {
        result.address = noSlashes.substr(0, colon);
        result.port = noSlashes.substr(colon + 1);
        // Records that a colon was there, not that a port followed: "host:" gives true with an
        // empty port.
        result.hasPort = true;
    }
    return result;
}
