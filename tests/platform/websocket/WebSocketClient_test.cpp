#include "platform/websocket/WebSocketClient.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/tcp/HostLookup.h"
#include "platform/websocket/WebSocketURL.h"
#include "tests/fixtures/ws_server/WSTestServer.h"
#include "tests/support/MessageOf.h"

using namespace std::chrono_literals;
using TKind = TWSServerEvent::TKind;

namespace {

// Everything the client reported, in order, with the thread it ran on.
struct TReport {
    std::string what;  // "connected 0 ...", "data 1 ...", "error 1009 ...", ...
    std::thread::id thread;
};

// Log shared by the test thread and the reader thread. Writers append under the mutex and readers
// get copies, so a test can look at the reports while events still arrive.
class TRecorder {
public:
    // Runs on the thread that called the handler, so the id stored here is the one the thread
    // checks compare.
    void Add(std::string what) {
        {
            // The lock ends before the notification, so a woken waiter doesn't run straight into a
            // mutex that is still held.
            std::lock_guard lock(FMutex);
            FReports.push_back({std::move(what), std::this_thread::get_id()});
        }
        FChanged.notify_all();
    }
    // Returns a copy made under the lock. Two calls may differ if an event arrives between them,
    // so a test that compares several reports should take one snapshot.
    std::vector<TReport> Reports() const {
        std::lock_guard lock(FMutex);
        return FReports;
    }
    // Matches from the start of the line, so "connected" doesn't pick up "disconnected 1000 ...".
    // The empty default prefix matches every report.
    std::vector<std::string> Whats(const std::string& prefix = "") const {
        std::vector<std::string> out;
        for (const auto& report : Reports()) {
            if (report.what.starts_with(prefix)) out.push_back(report.what);
        }
        return out;
    }
    // Counts matching reports from the start of the log, not from the time of the call, so an
    // event that came before the wait isn't missed. For a second "data " report, ask for count 2;
    // count 1 would return at once. Gives false when the timeout runs out first.
    bool WaitFor(const std::string& prefix, std::size_t count = 1, std::chrono::milliseconds timeout = 10s) const {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& report : FReports) n += report.what.starts_with(prefix) ? 1 : 0;
            return n >= count;
        });
    }

private:
    // Mutable because the const readers have to lock and wait too.
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::vector<TReport> FReports;
};

// Sets up `client` for the test servers, every event recorded into `recorder`.
void RecordEvents(TWebSocketClient& client, TRecorder& recorder) {
    client.SetTimeout(5);
    client.SetCAFile(TBS2TestServer::CAFile());
    client.OnConnected = [&recorder](int code, const std::string& text) { recorder.Add("connected " + std::to_string(code) + " " + text); };
    client.OnConnectionStatus = [&recorder](const std::string& event, int code, const std::string&) {
        recorder.Add("status " + event + " " + std::to_string(code));
    };
    client.OnDataIn = [&recorder](int format, const std::string& text, std::span<const std::uint8_t> bytes, bool eom, bool eol) {
        EXPECT_EQ(bytes.size(), text.size());
        EXPECT_TRUE(eom && eol);
        recorder.Add("data " + std::to_string(format) + " " + text);
    };
    client.OnDisconnected = [&client, &recorder](int code, const std::string& text) {
        EXPECT_FALSE(client.Connected()) << "Connected() turns false before OnDisconnected";
        recorder.Add("disconnected " + std::to_string(code) + " " + text);
    };
    client.OnError = [&client, &recorder](int code, const std::string& text) {
        if (code != WSHandlerFailed) {
            EXPECT_FALSE(client.Connected()) << "a stream that failed is no longer open";
        }
        recorder.Add("error " + std::to_string(code) + " " + text);
    };
    client.OnSSLServerAuthentication = [&recorder](const TWebSocketClient::TServerCertificate& cert, bool& accept) {
        recorder.Add("certificate " + std::string(accept ? "accepted " : "refused ") + cert.status + " | " + cert.subject);
        EXPECT_FALSE(cert.encodedB.empty());
        EXPECT_TRUE(cert.encoded.starts_with("-----BEGIN CERTIFICATE-----"));
    };
}

// A client whose every event is recorded.
class WebSocketClientTest : public ::testing::Test {
protected:
    WebSocketClientTest() {
        KeepLoopbackOffProxies();
        RecordEvents(client, recorder);
    }

    // Connect can return before the server thread has logged the opening, so this waits for an
    // event on the server's side. Tests that then read the server's first event rely on that wait.
    void ConnectTo(const TWSTestServer& server) {
        client.SetURL(server.URL());
        client.Connect();
        ASSERT_TRUE(server.WaitFor([](const auto& events) { return !events.empty(); }));
    }

    // Declared before the client, so it is destroyed after it. The handlers write to the recorder,
    // which therefore has to outlive the client and its reader thread.
    TRecorder recorder;
    TWebSocketClient client;
};

// ----- Address -------------------------------------------------------------------------------

TEST(WebSocketURL, PartsOfValidAddresses) {
    struct TCase {
        std::string url;
        bool secure;
        std::string host;
        int port;
        std::string target;
        std::string hostHeader;
    };
    const TCase cases[] = {
        {"ws://10.0.0.5:80/wsapi", false, "10.0.0.5", 80, "/wsapi", "10.0.0.5:80"},
        {"wss://127.0.0.1:443/wsapi", true, "127.0.0.1", 443, "/wsapi", "127.0.0.1:443"},
        {"WSS://bs2.example/x?y=1", true, "bs2.example", 443, "/x?y=1", "bs2.example"},
        {"ws://[::1]:9000", false, "::1", 9000, "/", "[::1]:9000"},
        {"ws://h?q", false, "h", 80, "/?q", "h"},
        {"wss://[2001:db8::7]/wsapi", true, "2001:db8::7", 443, "/wsapi", "[2001:db8::7]"},
        {"ws://[::ffff:127.0.0.1]:81/", false, "::ffff:127.0.0.1", 81, "/", "[::ffff:127.0.0.1]:81"},
        {"ws://[fe80::1%1]:81/", false, "fe80::1%1", 81, "/", "[fe80::1%1]:81"},
    };
    for (const auto& c : cases) {
        const TWebSocketURL parts = ParseWebSocketURL(c.url);
        EXPECT_EQ(parts.secure, c.secure) << c.url;
        EXPECT_EQ(parts.host, c.host) << c.url;
        EXPECT_EQ(parts.port, c.port) << c.url;
        EXPECT_EQ(parts.target, c.target) << c.url;
        EXPECT_EQ(parts.hostHeader, c.hostHeader) << c.url;
    }
}

TEST(WebSocketURL, RefusesAddressesThatNameSomethingElse) {
    // Covers a wrong scheme, a missing slash, an empty host, user information, a fragment, ports
    // outside 1 to 65535, ports that are empty or not a number, a space, and broken brackets. The
    // row with a line break matters because text after it would become a header line of its own if
    // it were copied into the request.
    const std::string cases[] = {
        "http://127.0.0.1/wsapi", "ws:/127.0.0.1", "ws://", "ws://:80/", "ws://user@127.0.0.1/",
        "ws://127.0.0.1/a#b",     "ws://127.0.0.1:0/", "ws://127.0.0.1:65536/", "ws://127.0.0.1:/",
        "ws://127.0.0.1:8a/",     "ws://127.0.0.1 /", "ws://127.0.0.1/\r\nX: y", "ws://[::1/", "ws://[::1]x/",
    };
    for (const auto& url : cases) EXPECT_THROW(ParseWebSocketURL(url), Exception) << url;
}

TEST(WebSocketURL, BracketsHoldOnlyAnIPv6Address) {
    const std::string cases[] = {
        "ws://[[41]/", "ws://[127.0.2.81]:9701/", "ws://[]/", "ws://[bs2.example]/", "ws://[::1]]/",
        "ws://[1:2:3:4:5:6:7:8:9]/", "ws://h[1]/", "ws://h]:80/", "ws://127.0.0.1:[80]/", "ws://[fe80::1%]/",
        "ws://[2:db8::7%[%%%%%]:443",
    };
    for (const auto& url : cases) {
        const std::string message = MessageOf([&] { ParseWebSocketURL(url); });
        EXPECT_NE(message.find("Invalid WebSocket address '" + url + "'"), std::string::npos) << message;
        EXPECT_NE(message.find_first_of("[]"), std::string::npos) << message;
    }
    EXPECT_NE(MessageOf([] { ParseWebSocketURL("ws://[[41]/"); }).find("only an IPv6 address goes between '[' and ']'"),
              std::string::npos);
}

// ----- Opening, messages, closing --------------------------------------------------------------

TEST_F(WebSocketClientTest, RoundTripWithEventsOnTheirThreads) {
    TWSTestServer server;
    ConnectTo(server);
    EXPECT_TRUE(client.Connected());
    const auto opened = server.Events().at(0);
    EXPECT_EQ(opened.kind, TKind::Opened);
    EXPECT_EQ(opened.data, "/wsapi");
    EXPECT_EQ(opened.host, "127.0.0.1:" + std::to_string(server.Port()));

    // The opening's events ran inside Connect, on this thread, OnConnected last.
    const auto duringConnect = recorder.Reports();
    ASSERT_FALSE(duringConnect.empty());
    for (const auto& report : duringConnect) EXPECT_EQ(report.thread, std::this_thread::get_id()) << report.what;
    EXPECT_TRUE(duringConnect.back().what.starts_with("connected 0 ")) << duringConnect.back().what;

    client.SendText("hello \xC3\xA9");
    ASSERT_TRUE(server.WaitForTexts(1));
    EXPECT_EQ(server.Texts(), std::vector<std::string>{"hello \xC3\xA9"});

    server.SendText(R"({"event":1})");
    ASSERT_TRUE(recorder.WaitFor("data "));
    const auto reports = recorder.Reports();
    EXPECT_EQ(reports.back().what, R"(data 1 {"event":1})");
    EXPECT_NE(reports.back().thread, std::this_thread::get_id());

    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(recorder.Whats("disconnected").size(), 1u) << "fired before Disconnect returned";
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_EQ(server.Events().back().closeCode, 1000);

    // Nothing after Disconnect returned, and Disconnect again does nothing.
    const std::size_t count = recorder.Reports().size();
    client.Disconnect();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(recorder.Reports().size(), count);
    EXPECT_NE(MessageOf([&] { client.SendText("late"); }).find("not connected"), std::string::npos);
}

TEST_F(WebSocketClientTest, FragmentsArriveAsOneMessage) {
    TWSTestServer server;
    ConnectTo(server);
    // The two ends get their own characters, because a run of equal letters would look the same
    // with its pieces joined in the wrong order.
    std::string big(100000, 'x');
    big.front() = '[';
    big.back() = ']';
    server.SendFragmented(big, 7);
    // A second message straight after the first shows that gathering starts afresh: it must arrive
    // as "abc" alone, with nothing left over from the big one.
    server.SendFragmented("abc", 3);
    ASSERT_TRUE(recorder.WaitFor("data ", 2));
    const auto data = recorder.Whats("data ");
    EXPECT_EQ(data.at(0), "data 1 " + big);
    EXPECT_EQ(data.at(1), "data 1 abc");
}

TEST_F(WebSocketClientTest, MessageOverTheCapClosesWithAnError) {
    EXPECT_EQ(client.MaxMessageSize(), 16u * 1024 * 1024);
    TWSTestServer server;
    ConnectTo(server);
    server.SendText(std::string(16 * 1024 * 1024, 'a'));  // exactly the cap: delivered
    server.SendFragmented(std::string(16 * 1024 * 1024 + 1, 'b'), 4);
    server.SendText("after");
    ASSERT_TRUE(recorder.WaitFor("disconnected", 1, 30s));
    const auto data = recorder.Whats("data ");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data.at(0).size(), std::string("data 1 ").size() + 16 * 1024 * 1024);
    const auto errors = recorder.Whats("error ");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors.at(0).starts_with("error 1009 A message larger than 16777216 bytes")) << errors.at(0);
    EXPECT_TRUE(recorder.Whats("disconnected").at(0).starts_with("disconnected 1009 "));
    EXPECT_FALSE(client.Connected());
    ASSERT_TRUE(server.WaitForClosed());
}

TEST_F(WebSocketClientTest, ServerCloseEndsTheStreamOnTheReaderThread) {
    TWSTestServer server;
    ConnectTo(server);
    // A code from the range 4000 to 4999, which the protocol leaves to applications. The client
    // has to pass it on unchanged, and a closing by the server doesn't count as an error.
    server.Close(4001);
    ASSERT_TRUE(recorder.WaitFor("disconnected"));
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(recorder.Whats("disconnected").at(0).starts_with("disconnected 4001 Closed by the server"));
    EXPECT_TRUE(recorder.Whats("error").empty());
    // "disconnected" has 12 characters, so this compares just the event's name and shows that
    // nothing was reported after it.
    EXPECT_EQ(recorder.Reports().back().what.substr(0, 12), "disconnected");
    EXPECT_NE(recorder.Reports().back().thread, std::this_thread::get_id());
    client.Disconnect();  // joins the finished reader; fires nothing more
    EXPECT_EQ(recorder.Whats("disconnected").size(), 1u);

    // The same client opens again.
    ConnectTo(server);
    EXPECT_TRUE(client.Connected());
}

// A server that breaks the protocol and then neither answers the client's close nor ends the
// connection: the client reports the fault and ends the stream by itself.
TEST_F(WebSocketClientTest, AServersProtocolFaultEndsTheStreamWithItsCause) {
    struct TCase {
        const char* what;
        TServerScheme scheme;
        std::string frame;  // as the server sends it
        int code;           // of the client's close, the error and the disconnection
        std::string cause;  // part of the error's description
    };
    const std::string fault = "The server broke the WebSocket protocol: ";
    const TCase cases[] = {
        {"text that is not UTF-8", TServerScheme::Http, std::string("\x81\x02\xC3\x28", 4), 1007, fault + "The WebSocket frame payload was not valid utf8"},
        {"masked frame", TServerScheme::Http, std::string("\x81\x82\x01\x02\x03\x04hi", 8), 1002, fault + "The WebSocket frame was masked"},
        {"masked frame over TLS", TServerScheme::Https, std::string("\x81\x82\x01\x02\x03\x04hi", 8), 1002, fault + "The WebSocket frame was masked"},
        {"reserved data opcode", TServerScheme::Http, std::string("\x83\x00", 2), 1002, fault + "The WebSocket frame contained an illegal opcode"},
        {"reserved control opcode", TServerScheme::Http, std::string("\x8B\x00", 2), 1002, fault + "The WebSocket frame contained an illegal opcode"},
        {"reserved bit", TServerScheme::Http, std::string("\xC1\x01" "a", 3), 1002, fault + "The WebSocket frame contained illegal reserved bits"},
        {"control frame over 125 bytes", TServerScheme::Http, std::string("\x89\x7E\x00\x7E", 4) + std::string(126, 'p'), 1002,
         fault + "The WebSocket control frame size was invalid"},
        {"fragmented control frame", TServerScheme::Http, std::string("\x09\x00", 2), 1002, fault + "The WebSocket control frame was fragmented"},
        {"length 2^63", TServerScheme::Http, std::string("\x81\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10), 1009,
         "A message larger than 16777216 bytes arrived; the stream is closed"},
        {"close frame with a one-byte body", TServerScheme::Http, std::string("\x88\x01\x03", 3), 1002,
         fault + "The WebSocket close frame payload size was invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TWSTestServer server(c.scheme);
        server.HoldCloses();
        TRecorder local;
        TWebSocketClient faulted;
        RecordEvents(faulted, local);
        faulted.SetURL(server.URL());
        faulted.Connect();
        server.SendRaw(c.frame);
        ASSERT_TRUE(local.WaitFor("disconnected"));
        EXPECT_FALSE(faulted.Connected());
        const auto errors = local.Whats("error ");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors.at(0), "error " + std::to_string(c.code) + " " + c.cause);
        EXPECT_EQ(local.Whats("disconnected").at(0), "disconnected " + std::to_string(c.code) + " " + c.cause);
        EXPECT_EQ(local.Reports().back().what, local.Whats("disconnected").at(0)) << "the error comes first";
        ASSERT_TRUE(server.WaitForClosed());
        EXPECT_EQ(server.Events().back().closeCode, c.code) << "the close the client sent";
        faulted.Disconnect();  // nothing more to report
        EXPECT_EQ(local.Whats("disconnected").size(), 1u);
    }
}

// A close frame without a code is the server's plain end: no error.
TEST_F(WebSocketClientTest, AServerCloseWithoutACodeEndsTheStreamWith1005) {
    TWSTestServer server;
    server.HoldCloses();
    ConnectTo(server);
    server.SendRaw(std::string("\x88\x00", 2));
    ASSERT_TRUE(recorder.WaitFor("disconnected"));
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(recorder.Whats("disconnected").at(0), "disconnected 1005 Closed by the server");
    EXPECT_TRUE(recorder.Whats("error").empty());
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_EQ(server.Events().back().closeCode, 1000) << "the client's answer";
}

// Disconnect from a server that never answers the close ends after the close time-out, not the
// connection time-out, and says so.
TEST_F(WebSocketClientTest, AnUnansweredCloseEndsAfterTheCloseTimeout) {
    EXPECT_EQ(client.CloseTimeout(), 5);
    client.SetTimeout(60);
    client.SetCloseTimeout(1);
    TWSTestServer server;
    server.HoldCloses();
    ConnectTo(server);
    client.SendText("x");
    ASSERT_TRUE(server.WaitForTexts(1));
    const auto start = std::chrono::steady_clock::now();
    client.Disconnect();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 1s) << "the close was waited for";
    EXPECT_LT(took, 30s) << "the close time-out, not the connection's 60 s";
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(recorder.Whats("error ").at(0), "error 1006 The server did not answer the close within 1 s");
    EXPECT_EQ(recorder.Whats("disconnected").at(0), "disconnected 1006 The server did not answer the close within 1 s");
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_EQ(server.Events().back().closeCode, 1000);
}

TEST_F(WebSocketClientTest, ConnectOnAnOpenStreamClosesItFirst) {
    TWSTestServer server;
    ConnectTo(server);
    // No Disconnect before this call: Connect itself has to end the open stream, including its
    // OnDisconnected, before it opens the next.
    client.Connect();
    const auto whats = recorder.Whats();
    const auto closed = std::find_if(whats.begin(), whats.end(), [](const auto& w) { return w.starts_with("disconnected"); });
    // Searches from the back, because the log holds two "connected 0" reports and the one wanted
    // belongs to the second opening.
    const auto reopened = std::find_if(whats.rbegin(), whats.rend(), [](const auto& w) { return w.starts_with("connected 0"); });
    ASSERT_NE(closed, whats.end());
    // Turns the reverse iterator into an index from the front. With 5 reports and the match at the
    // very end, the distance to rend is 5, less 1 gives index 4. If nothing matched, the result is
    // -1 and the check fails.
    EXPECT_LT(closed - whats.begin(), whats.rend() - reopened - 1);
    // Looks through the whole log instead of at its last event, since the events of the second
    // connection may follow the closing of the first.
    ASSERT_TRUE(server.WaitFor([](const auto& events) {
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == TKind::Closed && e.connection == 1; });
    }));
}

// ----- Failed openings -------------------------------------------------------------------------

TEST_F(WebSocketClientTest, FailedOpeningsReportANonZeroStatusAndRaise) {
    TWSTestServer refusing;
    refusing.RefuseUpgrades(403);
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The address is built while the acceptor is open,
    // and closing it then leaves a port where nobody listens, so the connection is refused.
    boost::asio::ip::tcp::acceptor closed(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string closedURL = "ws://127.0.0.1:" + std::to_string(closed.local_endpoint().port()) + "/wsapi";
    closed.close();

    struct TCase {
        std::string url;
        std::string code;     // OnConnected's status
        std::string message;  // part of what Connect raises
    };
    // The status is the HTTP status when the server answered and a system error code when no
    // answer came. The third host ends in .invalid, a name reserved so that it never resolves.
    const TCase cases[] = {
        {refusing.URL(), "403", "refused the WebSocket upgrade with HTTP status 403"},
        {closedURL, std::to_string(boost::asio::error::connection_refused), "Could not connect to " + closedURL},
        {"ws://bs2.invalid/wsapi", std::to_string(boost::asio::error::invalid_argument), "Host name not found: bs2.invalid"},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each row, so exactly one OnConnected report per failed opening can
        // be checked.
        TRecorder local;
        client.OnConnected = [&](int code, const std::string& text) { local.Add("connected " + std::to_string(code) + " " + text); };
        client.SetURL(c.url);
        const std::string message = MessageOf([&] { client.Connect(); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        ASSERT_EQ(local.Whats().size(), 1u) << c.url;
        // OnConnected and the exception from Connect must carry the same text, so a caller may
        // rely on either of them.
        EXPECT_EQ(local.Whats().at(0), "connected " + c.code + " " + message);
        EXPECT_FALSE(client.Connected());
    }
}

TEST_F(WebSocketClientTest, OpeningIsBoundedByTheTimeout) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor silent(io, {boost::asio::ip::make_address("127.0.0.1"), 0});  // never answers
    client.SetTimeout(1);
    client.SetURL("ws://127.0.0.1:" + std::to_string(silent.local_endpoint().port()) + "/wsapi");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(MessageOf([&] { client.Connect(); }).find("Timed out connecting"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // bounded by the time-out, with room for a busy machine
    EXPECT_TRUE(recorder.Whats("connected").at(0).starts_with("connected " + std::to_string(boost::asio::error::timed_out) + " "));
}

// ----- wss -------------------------------------------------------------------------------------

TEST_F(WebSocketClientTest, SecureStreamWithATrustedCertificate) {
    TWSTestServer server(TServerScheme::Https);
    ConnectTo(server);
    EXPECT_TRUE(client.Connected());
    // The handler is called once per opening, and also for a certificate that passed, with accept
    // already true.
    const auto certificates = recorder.Whats("certificate");
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_TRUE(certificates.at(0).starts_with("certificate accepted OK | ")) << certificates.at(0);
    EXPECT_NE(certificates.at(0).find("CN=127.0.0.1"), std::string::npos);
    EXPECT_EQ(recorder.Whats("status TLS handshake complete 0").size(), 1u);
    server.SendText("secure");
    ASSERT_TRUE(recorder.WaitFor("data "));
    EXPECT_EQ(recorder.Whats("data ").at(0), "data 1 secure");
}

TEST_F(WebSocketClientTest, CertificatesThatFailTheCheckAreRefusedWhateverTheHandlerSays) {
    TWSTestServer trusted(TServerScheme::Https);
    TWSTestServer untrusted(TServerScheme::HttpsUntrusted);
    // A name the certificate doesn't hold, looked up locally to the same server.
    const THostLookup previous = SetHostLookup([](const std::string&) { return std::vector<std::string>{"127.0.0.1"}; });

    struct TCase {
        std::string url;
        std::string caFile;
        std::string why;
    };
    // Each row breaks one thing: the certificate's issuer, the CA file needed to verify it, or the
    // name. In the last row the chain is fine and the port is the trusted server's, so just the
    // host name can fail.
    const TCase cases[] = {
        {untrusted.URL(), TBS2TestServer::CAFile(), "self-signed"},
        {trusted.URL(), "", "unable to get local issuer"},  // the system's store alone
        {"wss://other-name.example:" + std::to_string(trusted.Port()) + "/wsapi", TBS2TestServer::CAFile(), "mismatch"},
    };
    for (const auto& c : cases) {
        client.OnSSLServerAuthentication = [&](const TWebSocketClient::TServerCertificate& cert, bool& accept) {
            recorder.Add("certificate " + std::string(accept ? "accepted " : "refused ") + cert.status);
            accept = true;  // has no effect on a certificate that failed
        };
        client.SetCAFile(c.caFile);
        client.SetURL(c.url);
        const std::string message = MessageOf([&] { client.Connect(); });
        EXPECT_NE(message.find("failed the check"), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
        EXPECT_FALSE(client.Connected());
        // The recorder keeps the reports of earlier rows, so the last one belongs to this row.
        EXPECT_TRUE(recorder.Whats("certificate").back().starts_with("certificate refused ")) << c.url;
    }
    SetHostLookup(previous);
    EXPECT_TRUE(trusted.Events().empty()) << "no upgrade request reached a refused server";
    EXPECT_TRUE(untrusted.Events().empty());

    // A handler may refuse a certificate that passed.
    client.SetCAFile(TBS2TestServer::CAFile());
    // The handler's say goes one way: it can turn down a certificate that passed but can't let
    // through one that failed.
    client.OnSSLServerAuthentication = [](const TWebSocketClient::TServerCertificate&, bool& accept) { accept = false; };
    client.SetURL(trusted.URL());
    EXPECT_NE(MessageOf([&] { client.Connect(); }).find("was refused"), std::string::npos);
    EXPECT_TRUE(trusted.Events().empty());
}

// ----- Handlers --------------------------------------------------------------------------------

TEST_F(WebSocketClientTest, HandlerErrorsGoToOnErrorAndOnErrorsOwnToLastError) {
    TWSTestServer server;
    client.OnDataIn = [](int, const std::string& text, std::span<const std::uint8_t>, bool, bool) {
        if (text == "bad") throw Exception("data handler failed");
    };
    client.OnError = [this](int code, const std::string& text) {
        recorder.Add("error " + std::to_string(code) + " " + text);
        throw Exception("error handler failed on: " + text);
    };
    ConnectTo(server);
    server.SendText("bad");
    ASSERT_TRUE(recorder.WaitFor("error "));
    EXPECT_EQ(recorder.Whats("error ").at(0), "error " + std::to_string(WSHandlerFailed) + " data handler failed");
    for (int i = 0; i < 1000 && client.LastError().empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(client.LastError(), "error handler failed on: data handler failed");
    EXPECT_TRUE(client.Connected()) << "the stream goes on";
    client.SendText("still open");
    ASSERT_TRUE(server.WaitForTexts(1));
}

TEST_F(WebSocketClientTest, OnConnectedErrorFailsConnectAndClosesQuietly) {
    TWSTestServer server;
    client.OnConnected = [](int code, const std::string&) {
        if (code == 0) throw Exception("start request failed");
    };
    client.SetURL(server.URL());
    EXPECT_EQ(MessageOf([&] { client.Connect(); }), "start request failed");
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(recorder.Whats("error ").at(0), "error " + std::to_string(WSHandlerFailed) + " start request failed");
    EXPECT_TRUE(recorder.Whats("disconnected").empty());
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_EQ(server.Events().back().closeCode, 1000);
}

TEST_F(WebSocketClientTest, HandlersMaySendAndDisconnectFromTheReaderThread) {
    TWSTestServer server;
    client.OnConnected = [this](int code, const std::string&) {
        if (code == 0) client.SendText("first, from OnConnected");
    };
    client.OnDataIn = [this](int, const std::string& text, std::span<const std::uint8_t>, bool, bool) {
        if (text == "echo") client.SendText("echoed");
        if (text == "quit") client.Disconnect();
    };
    ConnectTo(server);
    ASSERT_TRUE(server.WaitForTexts(1));
    EXPECT_EQ(server.Texts().at(0), "first, from OnConnected");
    server.SendText("echo");
    ASSERT_TRUE(server.WaitForTexts(2));
    EXPECT_EQ(server.Texts().at(1), "echoed");
    server.SendText("quit");
    ASSERT_TRUE(recorder.WaitFor("disconnected"));
    EXPECT_FALSE(client.Connected());
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_EQ(server.Events().back().closeCode, 1000);
    ConnectTo(server);  // joins the reader that ended by itself
    EXPECT_TRUE(client.Connected());
}

TEST_F(WebSocketClientTest, DestructionClosesAtOnceWithoutEvents) {
    TWSTestServer server;
    {
        TWebSocketClient local;
        local.OnDisconnected = [this](int, const std::string&) { recorder.Add("disconnected"); };
        local.OnConnectionStatus = [this](const std::string& event, int, const std::string&) { recorder.Add(event); };
        local.SetURL(server.URL());
        local.Connect();
        server.SendText("x");
    }
    const std::size_t count = recorder.Reports().size();
    ASSERT_TRUE(server.WaitForClosed());
    EXPECT_TRUE(recorder.Whats("disconnected").empty());
    EXPECT_TRUE(recorder.Whats("Connection closed").empty());
    EXPECT_EQ(recorder.Reports().size(), count);
}

TEST(WebSocketClientSettings, RefusesBadValuesAndKeepsTheOld) {
    TWebSocketClient client;
    EXPECT_EQ(client.Timeout(), 60);
    EXPECT_THROW(client.SetTimeout(0), Exception);
    EXPECT_THROW(client.SetCloseTimeout(0), Exception);
    EXPECT_THROW(client.SetMaxMessageSize(0), Exception);
    EXPECT_EQ(client.Timeout(), 60);
    EXPECT_EQ(client.CloseTimeout(), 5);
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(MessageOf([&] { client.SendText("x"); }).find("not connected"), std::string::npos);
    client.SetURL("http://127.0.0.1/");
    EXPECT_NE(MessageOf([&] { client.Connect(); }).find("must start with ws:// or wss://"), std::string::npos);
}

}  // namespace
