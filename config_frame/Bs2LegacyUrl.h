#pragma once
// Reading the BioStar 2 address of older settings, which kept only the whole API URL
// ("bs2-api-url", e.g. "https://192.0.2.7:443/api/"). Qt-free.

#include <string>

struct Bs2LegacyAddress {
    std::string address;
    std::string port;  // empty when the URL named none
    bool hasPort = false;
};

// Removes a leading "https:" or "http:" scheme and a trailing "/api/" (or "/api"), both in any
// letter case, then every "/". What remains is "address[:port]", split at its first ":".
// Only the scheme and the trailing path are removed, so a host that contains "api" or "http"
// keeps its name.
Bs2LegacyAddress ParseBs2LegacyUrl(const std::string& url);
