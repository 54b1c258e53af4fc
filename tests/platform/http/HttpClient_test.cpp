#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/base/Exception.h"
#include "tests/fixtures/bs2_server/TestServer.h"

namespace {

// No body and an empty body are different requests: std::nullopt sends no Content-Length, an empty
// string sends Content-Length 0.
THttpRequest Make(const std::string& method, const std::string& url,
                  std::optional<std::string> body = std::nullopt) {
    THttpRequest request;
    request.method = method;
    request.url = url;
    request.body = std::move(body);
    return request;
}

std::string Origin(const TBS2TestServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.Port());
}

// ----- Bytes sent ------------------------------------------------------------------------------

TEST(HttpClientSend, MethodsBodiesAndHeadersAsGiven) {
    struct Case {
        const char* method;
        std::optional<std::string> body;
        const char* contentType;  // header the caller adds; nullptr for none
    };
    const Case cases[] = {
        {"GET", std::nullopt, nullptr},
        {"DELETE", std::nullopt, nullptr},
        {"POST", std::string(), nullptr},              // empty body: Content-Length 0, no form type
        {"POST", std::string("{\"a\": 1}"), "application/json"},
        {"PUT", std::string("{\"b\":2}"), "application/json"},
        {"DELETE", std::string("[1]"), "application/json"},
    };
    TBS2TestServer server;
    THttpClient client;
    for (const Case& c : cases) {
        // Cleared so that LastRequest below can only be this case's request. The client is kept
        // from case to case, so a method left set by an earlier call would show.
        server.ClearRequests();
        THttpRequest request = Make(c.method, Origin(server) + "/api/x?y=1&z=%20");
        // The uneven spacing and the trailing comma are deliberate: the value must arrive as
        // given, not tidied up.
        request.headers.Add("Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,");
        // libcurl drops a header written as a name and a colon with nothing after it, so an empty
        // value needs its special form to be sent.
        request.headers.Add("bs-session-id", "");
        if (c.contentType) request.headers.Add("Content-Type", c.contentType);
        request.body = c.body;
        client.Execute(request);

        const TRecordedRequest sent = server.LastRequest();
        SCOPED_TRACE(sent.head);
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.target, "/api/x?y=1&z=%20");
        EXPECT_EQ(sent.Header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
        // An empty value is still sent.
        EXPECT_NE(sent.head.find("\r\nbs-session-id:\r\n"), std::string::npos);
        // libcurl can add Expect: 100-continue to a request with a body by itself, and then holds
        // the body back while it waits for the server's go-ahead.
        EXPECT_FALSE(sent.HasHeader("Expect"));
        if (c.body) {
            EXPECT_EQ(sent.body, *c.body);
            EXPECT_EQ(sent.Header("Content-Length"), std::to_string(c.body->size()));
            EXPECT_EQ(sent.Header("Content-Type"), c.contentType ? c.contentType : "");
            // Header gives an empty string for a missing header, so only HasHeader can tell an
            // absent Content-Type from an empty one.
            EXPECT_EQ(sent.HasHeader("Content-Type"), c.contentType != nullptr);
        } else {
            EXPECT_TRUE(sent.body.empty());
            EXPECT_FALSE(sent.HasHeader("Content-Length"));
            EXPECT_FALSE(sent.HasHeader("Content-Type"));
        }
    }
}

TEST(HttpClientSend, HeaderWithLineBreakIsRefusedBeforeSending) {
    TBS2TestServer server;
    THttpClient client;
    // A line break ends a header line, so the first value would arrive as two headers. CR and LF
    // are also tried alone, since either one is enough to be refused.
    for (const char* value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
        THttpRequest request = Make("GET", Origin(server) + "/");
        request.headers.Add("bs-session-id", value);
        EXPECT_THROW(client.Execute(request), Exception);
    }
    // Looked at once after the loop, so it covers all three values.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpClientSend, LargeBodyArrivesWhole) {
    TBS2TestServer server;
    THttpClient client;
    const std::string body(3 << 20, 'x');
    client.Execute(Make("POST", Origin(server) + "/big", body));
    EXPECT_EQ(server.LastRequest().body.size(), body.size());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MiB strings on a failure;
    // the size check above gives the readable figure.
    EXPECT_TRUE(server.LastRequest().body == body);
}

// ----- Reply read ------------------------------------------------------------------------------

TEST(HttpClientReply, StatusHeadersAndBody) {
    TBS2TestServer server;
    // The padded value and the two spellings of one name are there for the checks below: blanks
    // around a value are trimmed, and names are found whatever their case.
    server.Reply("GET", "/r", {201, {{"BS-Session-Id", "  abc  "}, {"X-Two", "1"}, {"x-two", "2"}}, "body bytes"});
    THttpClient client;
    const THttpReply reply = client.Execute(Make("GET", Origin(server) + "/r"));
    EXPECT_EQ(reply.status, 201);
    EXPECT_EQ(reply.reason, "Created");
    // Has to be an ASSERT: the next line dereferences the pointer, and Find returns null for a
    // missing header.
    ASSERT_NE(reply.headers.Find("bs-session-id"), nullptr);
    EXPECT_EQ(*reply.headers.Find("bs-session-id"), "abc");
    EXPECT_EQ(*reply.headers.Find("X-TWO"), "1");  // the first of two
    EXPECT_EQ(reply.headers.Find("missing"), nullptr);
    EXPECT_EQ(reply.body, "body bytes");
}

TEST(HttpClientReply, ErrorStatusesAreReturnedNotRaised) {
    TBS2TestServer server;
    THttpClient client;
    for (int status : {400, 401, 404, 500, 503}) {
        server.Reply("GET", "/s", {status, {}, "{\"x\":1}"});
        const THttpReply reply = client.Execute(Make("GET", Origin(server) + "/s"));
        EXPECT_EQ(reply.status, status);
        EXPECT_EQ(reply.body, "{\"x\":1}");
    }
}

TEST(HttpClientReply, RedirectIsNotFollowed) {
    TBS2TestServer server;
    server.Reply("GET", "/from", {302, {{"Location", Origin(server) + "/to"}}, "moved"});
    // The target exists and would answer 200, so a client that followed the redirect would give a
    // different status and body and leave two recorded requests.
    server.Reply("GET", "/to", {200, {}, "followed"});
    THttpClient client;
    const THttpReply reply = client.Execute(Make("GET", Origin(server) + "/from"));
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.body, "moved");
    EXPECT_EQ(server.Requests().size(), 1u);
}

// ----- TLS ---------------------------------------------------------------------------------------

TEST(HttpClientTls, TrustedCertificateIsAccepted) {
    TBS2TestServer server(TServerScheme::Https);
    server.Reply("GET", "/api/ok", {200, {}, "secure"});
    THttpClient client;
    client.SetCAFile(TBS2TestServer::CAFile());
    EXPECT_EQ(client.Execute(Make("GET", server.BaseURL() + "ok")).body, "secure");
    // The certificate names 127.0.0.1 and localhost, so the host name check passes for both.
    EXPECT_EQ(client.Execute(Make("GET", "https://localhost:" + std::to_string(server.Port()) + "/api/ok")).body,
              "secure");
}

TEST(HttpClientTls, CertificatesThatDoNotValidateAreRefused) {
    struct Case {
        const char* name;
        TServerScheme scheme;
        bool giveCA;
    };
    // Each case lacks one thing only. In the first the client has the test CA but the server's
    // certificate is not signed by it; in the second the certificate is the one accepted above but
    // the client is not given its CA.
    const Case cases[] = {
        {"self-signed, even with the test CA given", TServerScheme::HttpsUntrusted, true},
        {"test CA unknown to the system store", TServerScheme::Https, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBS2TestServer server(c.scheme);
        server.Reply("GET", "/api/ok", {200, {}, "must not be read"});
        THttpClient client;
        if (c.giveCA) client.SetCAFile(TBS2TestServer::CAFile());
        EXPECT_THROW(client.Execute(Make("GET", server.BaseURL() + "ok")), Exception);
        // The certificate is checked during the handshake, before any HTTP is sent, so the server
        // must not have seen a request.
        EXPECT_TRUE(server.Requests().empty());
    }
}

// ----- Transport failures ------------------------------------------------------------------------

TEST(HttpClientTransport, RefusedConnectionRaisesCurlsMessage) {
    // libcurl takes proxies from the environment, and a proxy would answer in place of the closed
    // port.
    KeepLoopbackOffProxies();
    // A port that was just free: nothing listens there any more.
    std::uint16_t port = 0;
    {
        boost::asio::io_context io;
        // Port 0 lets the system choose a free port. The acceptor closes at the end of this block,
        // after which connections to that port are refused.
        boost::asio::ip::tcp::acceptor acceptor(
            io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        port = acceptor.local_endpoint().port();
    }
    THttpClient client;
    try {
        client.Execute(Make("GET", "http://127.0.0.1:" + std::to_string(port) + "/"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the port number is looked for, as the rest of the wording belongs to libcurl and
        // may differ between its releases.
        EXPECT_NE(e.Message().find(std::to_string(port)), std::string::npos) << e.Message();
    }
}

TEST(HttpClientTransport, StalledServerIsAbandoned) {
    TBS2TestServer server;
    server.Reply("GET", "/slow", {200, {}, "late", std::chrono::milliseconds(4000)});
    THttpClient client;
    // One second without data against a reply held back for four, so the call has to end well
    // before the reply would come.
    client.SetStallTimeoutSeconds(1);
    EXPECT_THROW(client.Execute(Make("GET", Origin(server) + "/slow")), Exception);
}

TEST(HttpClientTransport, OnlyHttpAndHttpsUrls) {
    KeepLoopbackOffProxies();
    THttpClient client;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "not a url"}) {
        EXPECT_THROW(client.Execute(Make("GET", url)), Exception) << url;
    }
}

// ----- Limits of one transfer ----------------------------------------------------------------------

std::string MessageOfExecute(THttpClient& client, const THttpRequest& request) {
    try {
        client.Execute(request);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "no error";
}

TEST(HttpClientLimits, TricklingServerBreaksTheLowSpeedRule) {
    TBS2TestServer server;
    // A byte every 200 ms never lets the stall watch fire; the whole reply would take a minute.
    server.Reply("GET", "/trickle", {200, {}, std::string(300, 'x'), {}, std::chrono::milliseconds(200)});
    THttpClient client;
    // One byte every 200 ms is about 5 bytes per second, far below 1024, so the rule applies once
    // its 2 seconds have passed.
    client.SetLowSpeedLimit(1024, 2);
    EXPECT_EQ(MessageOfExecute(client, Make("GET", Origin(server) + "/trickle")),
              "Operation too slow: less than 1024 bytes per second over 2 seconds");
}

// The head of a reply counts as data moving: headers trickled slower than the low-speed rule
// but faster than the stall limit end the call by the low-speed rule.
TEST(HttpClientLimits, TrickledHeadersBreakTheLowSpeedRuleNotTheStallLimit) {
#ifndef __linux__
    GTEST_SKIP() << "only Linux tells the bytes a socket received; elsewhere a head trickled in one line looks like silence";
#endif
    TBS2TestServer server;
    server.Reply("GET", "/trickle", {200, {{"X-Padding", std::string(400, 'p')}}, "", {}, std::chrono::milliseconds(200)});
    THttpClient client;
    client.SetStallTimeoutSeconds(1);
    client.SetLowSpeedLimit(1024, 2);
    EXPECT_EQ(MessageOfExecute(client, Make("GET", Origin(server) + "/trickle")),
              "Operation too slow: less than 1024 bytes per second over 2 seconds");
}

TEST(HttpClientLimits, TotalCeilingEndsACallThatKeepsMoving) {
    TBS2TestServer server;
    // 1000 bytes at 20 ms each take about 20 seconds, ten times the ceiling set below, and the
    // gaps are too short to count as a stall.
    server.Reply("GET", "/long", {200, {}, std::string(1000, 'x'), {}, std::chrono::milliseconds(20)});
    THttpClient client;
    client.SetLowSpeedLimit(0, 30);  // off: only the ceiling can end it
    client.SetTotalTimeoutSeconds(2);
    EXPECT_EQ(MessageOfExecute(client, Make("GET", Origin(server) + "/long")),
              "Operation timed out: the call took longer than 2 seconds");
}

TEST(HttpClientLimits, OversizedRepliesEndAsTheyArrive) {
    // Every reply but the last is held open after what it sends: a client that waited for the
    // announced or the rest of the body would instead end with the stall message.
    std::string chunked = "180000\r\n" + std::string(0x180000, 'x') + "\r\n";  // 1.5 MiB, no last chunk
    std::vector<std::pair<std::string, std::string>> manyHeaders;
    // The 100 values alone make 10,000 bytes, well over the 4096 cap of the case that uses them,
    // while its body is only two bytes.
    for (int i = 0; i < 100; ++i) manyHeaders.emplace_back("X-Padding-" + std::to_string(i), std::string(100, 'p'));
    struct Case {
        const char* name;
        std::uint64_t cap;
        TCannedReply reply;
        const char* message;
    };
    // An announced length is judged before the body arrives, even when it has too many digits for
    // 64 bits. A chunked body announces none, so its bytes have to be counted as they come:
    // 0x180000 is 1,572,864 against a cap of 1,048,576. The message names the cap in the largest
    // unit that divides it evenly: 1 MiB, 4 KiB, or 1000 bytes.
    const Case cases[] = {
        {"announced length beyond the cap", 1 << 20, {200, {{"Content-Length", "10737418240"}}, "x", {}, {}, true},
         "The server's reply is larger than the limit of 1 MiB"},
        {"announced length too long to read", 1 << 20,
         {200, {{"Content-Length", "99999999999999999999999"}}, "x", {}, {}, true},
         "The server's reply is larger than the limit of 1 MiB"},
        {"chunked body that grows beyond the cap", 1 << 20,
         {200, {{"Transfer-Encoding", "chunked"}}, chunked, {}, {}, true},
         "The server's reply is larger than the limit of 1 MiB"},
        {"headers count too", 4096, {200, manyHeaders, "{}", {}, {}, true},
         "The server's reply is larger than the limit of 4 KiB"},
        {"a cap of odd size is named in bytes", 1000, {200, {}, std::string(2000, 'x'), {}, {}, false},
         "The server's reply is larger than the limit of 1000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBS2TestServer server;
        server.Reply("GET", "/big", c.reply);
        THttpClient client;
        client.SetStallTimeoutSeconds(20);
        client.SetMaxReplyBytes(c.cap);
        EXPECT_EQ(MessageOfExecute(client, Make("GET", Origin(server) + "/big")), c.message);
    }
}

TEST(HttpClientLimits, ReplyWithinTheCapIsReadWhole) {
    TBS2TestServer server;
    // Stays 1024 bytes under the cap because the reply's headers are counted as well; a body of
    // exactly 1 MiB would go over.
    const std::string body((1 << 20) - 1024, 'x');
    server.Reply("GET", "/fits", {200, {}, body});
    THttpClient client;
    client.SetMaxReplyBytes(1 << 20);
    const THttpReply reply = client.Execute(Make("GET", Origin(server) + "/fits"));
    EXPECT_TRUE(reply.body == body);
    // Its announced length made room for it and for the spare room past it (the JSON reader
    // reads a body in place then).
    EXPECT_GE(reply.body.capacity() - reply.body.size(), THttpReply::kBodySpareRoom);
}

TEST(HttpClientSettings, DefaultsAndRefusedValues) {
    THttpClient client;
    EXPECT_EQ(client.ConnectTimeoutSeconds(), 10);
    EXPECT_EQ(client.StallTimeoutSeconds(), 30);
    EXPECT_EQ(client.LowSpeedBytesPerSecond(), 1024);
    EXPECT_EQ(client.LowSpeedSeconds(), 30);
    EXPECT_EQ(client.TotalTimeoutSeconds(), 120);
    EXPECT_EQ(client.MaxReplyBytes(), 256u << 20);
    EXPECT_THROW(client.SetConnectTimeoutSeconds(0), Exception);
    EXPECT_THROW(client.SetStallTimeoutSeconds(-1), Exception);
    // A speed of 0 is valid and turns the rule off, as used above, so only negative speeds are
    // refused; the seconds must be at least 1.
    EXPECT_THROW(client.SetLowSpeedLimit(-1, 30), Exception);
    EXPECT_THROW(client.SetLowSpeedLimit(1024, 0), Exception);
    EXPECT_THROW(client.SetTotalTimeoutSeconds(0), Exception);
    EXPECT_THROW(client.SetMaxReplyBytes(0), Exception);
    EXPECT_EQ(client.LowSpeedBytesPerSecond(), 1024);  // a refused value changes nothing
    EXPECT_EQ(client.MaxReplyBytes(), 256u << 20);
}

}  // namespace
