// Reading the address and port out of an older settings' whole BioStar 2 API URL.

#include "config_frame/Bs2LegacyUrl.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* url;
    const char* address;
    bool hasPort;
    const char* port;
};

class LegacyUrl : public ::testing::TestWithParam<Case> {};

TEST_P(LegacyUrl, SplitsAddressAndPort) {
    const Case& c = GetParam();
    const Bs2LegacyAddress got = ParseBs2LegacyUrl(c.url);
    EXPECT_EQ(got.address, c.address);
    EXPECT_EQ(got.hasPort, c.hasPort);
    EXPECT_EQ(got.port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LegacyUrl,
    ::testing::Values(
        Case{"https://192.0.2.7:443/api/", "192.0.2.7", true, "443"},
        Case{"http://192.0.2.7/api/", "192.0.2.7", false, ""},
        Case{"HTTPS://Server.Example:8443/API/", "Server.Example", true, "8443"},
        Case{"hTtP://host:80/Api", "host", true, "80"},
        // Hosts holding the letters of the scheme or of "api" keep them.
        Case{"https://apiserver.example:443/api/", "apiserver.example", true, "443"},
        Case{"http://rapid-http.example/api/", "rapid-http.example", false, ""},
        Case{"192.0.2.7:443/api/", "192.0.2.7", true, "443"},
        Case{"https://host:/api/", "host", true, ""},
        Case{"https://", "", false, ""}));
}  // namespace
