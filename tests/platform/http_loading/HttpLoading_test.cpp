// A program that never sends a request never maps libcurl (nor the TLS and other libraries it
// pulls in); the first transfer opens it and works like any other.

#include "platform/http/HttpClient.h"
#include "tests/fixtures/bs2_server/TestServer.h"

#include "tests/support/MappedFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpLoading, LibcurlIsOpenedByTheFirstTransferNotBefore) {
    THttpClient client;  // a client made and configured sends nothing and loads nothing
    client.SetConnectTimeoutSeconds(5);
    EXPECT_FALSE(Mapped("libcurl")) << "libcurl was loaded before any request";

    // A URL refused before any transfer starts loads nothing either.
    EXPECT_THROW(client.Execute({"GET", "ftp://127.0.0.1/", {}, {}}), std::exception);
    EXPECT_FALSE(Mapped("libcurl"));

    TBS2TestServer server;
    server.Reply("POST", "/api/echo", {201, {{"X-Reply", "yes"}}, R"({"ok":true})"});
    THttpRequest request{"POST", "http://127.0.0.1:" + std::to_string(server.Port()) + "/api/echo", {}, "abc"};
    request.headers.Add("Content-Type", "application/json");
    const THttpReply reply = client.Execute(request);
    EXPECT_TRUE(Mapped("libcurl"));
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.body, R"({"ok":true})");
    ASSERT_NE(reply.headers.Find("x-reply"), nullptr);
    EXPECT_EQ(*reply.headers.Find("x-reply"), "yes");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "abc");
    EXPECT_EQ(server.Requests()[0].Header("Content-Length"), "3");
}

}  // namespace
