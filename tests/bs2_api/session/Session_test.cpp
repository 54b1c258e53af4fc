#include "bs2_api/TDM_BS2API.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "bs2_api/BaseAddress.h"
#include "platform/base/Exception.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/support/MessageOf.h"

namespace {

// Compared as a whole, trailing comma included.
const char* const kAccept = "application/json, text/plain; q=0.9, text/html;q=0.8,";
// The code "0" in the Response member is what turns response.ok to true; the HTTP status alone
// does not.
const char* const kOkBody = R"({"User": {"user_id": "1", "name": "Admin"}, "Response": {"code": "0", "message": "Success"}})";

// An empty session adds no bs-session-id header at all, which is how logout replies and logins
// that yield no id are set up.
TCannedReply Ok(const std::string& session, const std::string& body = kOkBody) {
    TCannedReply reply{200, {}, body, {}};
    if (!session.empty()) reply.headers.emplace_back("bs-session-id", session);
    return reply;
}

// A client logged in (session "S1") to a test server.
class SessionTest : public ::testing::Test {
protected:
    // The scheme is a parameter so that a derived fixture can run over TLS. The CA file is set
    // whatever the scheme, because a test on the plain fixture also logs in to an https server of
    // its own.
    explicit SessionTest(TServerScheme scheme = TServerScheme::Http) : server(scheme) {
        api.SetCAFile(TBS2TestServer::CAFile());
    }

    // Registers a good reply for /api/login, so a test that wants another login reply must
    // register it after this call. The recorded requests are cleared at the end, which lets a test
    // claim that nothing was sent since.
    void LogIn(const std::string& session = "S1") {
        server.Reply("POST", "/api/login", Ok(session));
        api.Login(response, server.BaseURL(), "admin", "secret");
        server.ClearRequests();
    }

    TBS2TestServer server;
    TDM_BS2API api;
    TResponse response;
};

// ----- Login: address, request bytes, session id -------------------------------------------------

TEST(BaseAddress, SchemeAddressPortAndApiPath) {
    // The port is written out even when it is the usual one for the scheme, as with 443 for https
    // and 80 for http.
    EXPECT_EQ(MakeBaseAddress(true, "192.0.2.10", "443"), "https://192.0.2.10:443/api/");
    EXPECT_EQ(MakeBaseAddress(false, "192.0.2.10", "80"), "http://192.0.2.10:80/api/");
    EXPECT_EQ(MakeBaseAddress(false, "bs2.example", "65535"), "http://bs2.example:65535/api/");
    // An IPv6 host is passed in with its brackets, and port 1 is the lowest one accepted.
    EXPECT_EQ(MakeBaseAddress(true, "[::1]", "1"), "https://[::1]:1/api/");
}

TEST(BaseAddress, RefusesHostsAndPortsThatChangeTheAddress) {
    const std::pair<std::string, std::string> cases[] = {
        {"10.0.0.1/evil", "80"}, {"10.0.0.1?x=", "80"}, {"10.0.0.1#", "80"}, {"user@10.0.0.1", "80"},
        {"10.0.0.1 ", "80"},     {"10.0.0\t.1", "80"},  {"a\r\nb", "80"},    {std::string("a\0b", 3), "80"},
        {"a\x7f", "80"},         {"", "80"},            {"[[41]", "80"},      {"[127.0.2.81]", "80"},
        {"[bs2.example]", "80"}, {"[]", "80"},          {"[::1", "80"},       {"::1]", "80"},
        {"[::1]]", "80"},        {"h[1]", "80"},
        {"10.0.0.1", "0"},       {"10.0.0.1", "65536"}, {"10.0.0.1", "-1"},  {"10.0.0.1", "+80"},
        {"10.0.0.1", "80/x"},    {"10.0.0.1", ""},      {"10.0.0.1", " 80"}, {"10.0.0.1", "999999"},
    };
    for (const auto& [host, port] : cases) {
        EXPECT_THROW(MakeBaseAddress(false, host, port), Exception) << host << " : " << port;
    }
}

TEST_F(SessionTest, LoginByAddressWritesSchemeAndPortAndPostsToLogin) {
    for (const TServerScheme scheme : {TServerScheme::Http, TServerScheme::Https}) {
        // Each pass has its own server and port while the client stays the same, so the second
        // login also shows that a new address replaces the stored one.
        TBS2TestServer target(scheme);
        target.Reply("POST", "/api/login", Ok("S1"));
        const bool https = scheme == TServerScheme::Https;
        const std::string port = std::to_string(target.Port());
        api.Login(response, https, "127.0.0.1", port, "admin", "secret");
        EXPECT_EQ(api.BaseURL(), std::string(https ? "https" : "http") + "://127.0.0.1:" + port + "/api/");
        EXPECT_EQ(target.LastRequest().method, "POST");
        EXPECT_EQ(target.LastRequest().target, "/api/login");
        EXPECT_EQ(api.SessionId(), "S1");
    }
}

TEST_F(SessionTest, LoginSendsFixedHeadersAndEscapedBodyWithoutSession) {
    server.Reply("POST", "/api/login", Ok("S1"));
    const TJSONObject& reply = api.Login(response, server.BaseURL(), "ad\"min", "pa\"ss\\word\n");
    const TRecordedRequest sent = server.LastRequest();
    // The text is compared byte for byte: a space after each colon, none after the comma between
    // the two members. The quote, the backslash and the line feed each become a two-character
    // escape.
    EXPECT_EQ(sent.body, "{\"User\": {\"login_id\": \"ad\\\"min\",\"password\": \"pa\\\"ss\\\\word\\n\"}}");
    // The body is JSON that carries the values unchanged.
    const TJSONDocument body = TJSONDocument::Parse(sent.body);
    EXPECT_EQ(body.Root().FindPath("User.password")->Text(), "pa\"ss\\word\n");
    EXPECT_EQ(sent.Header("Accept"), kAccept);
    EXPECT_EQ(sent.Header("Accept-Charset"), "utf-8, *;q=0.8");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    // This login is made before there is a session and leaves the header out. A logout differs: it
    // sends the header even when the id is empty.
    EXPECT_FALSE(sent.HasHeader("bs-session-id"));
    // The returned object is the reply.
    EXPECT_EQ(reply.FindPath("User.name")->Text(), "Admin");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.code, "0");
    EXPECT_EQ(response.message, "Success");
}

TEST_F(SessionTest, SessionIdIsTakenFromTheReplyAndSentOnLaterCalls) {
    // The header name is in capitals here, so the lookup must ignore case.
    server.Reply("POST", "/api/login", {200, {{"BS-SESSION-ID", "9f8e7d"}}, kOkBody, {}});
    server.Reply("POST", "/api/logout", Ok(""));
    api.Login(response, server.BaseURL(), "admin", "secret");
    EXPECT_EQ(api.SessionId(), "9f8e7d");
    api.Logout(response);
    const TRecordedRequest sent = server.LastRequest();
    EXPECT_EQ(sent.Header("bs-session-id"), "9f8e7d");
    EXPECT_EQ(sent.Header("Content-Length"), "0");  // a POST without a body sends an empty one
    EXPECT_FALSE(sent.HasHeader("Content-Type"));
    EXPECT_EQ(sent.Header("Accept"), kAccept);
}

TEST_F(SessionTest, SessionIdThatCouldInjectHeadersIsNotKept) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string expected;
    };
    // A bad id is dropped whole, not cut at the bad character: "abc\x01" yields an empty id and
    // not "abc". The row without a header yields an empty id too.
    const Case cases[] = {
        {"no header: the outcome still comes from the code", {}, ""},
        {"carriage return", {{"bs-session-id", "abc\rX-Injected: 1"}}, ""},
        {"control character", {{"bs-session-id", "abc\x01"}}, ""},
        {"delete character", {{"bs-session-id", "abc\x7f"}}, ""},
        {"tab inside", {{"bs-session-id", "ab\tc"}}, ""},
        {"plain", {{"bs-session-id", "0123456789abcdef"}}, "0123456789abcdef"},
    };
    server.Reply("POST", "/api/logout", Ok(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("POST", "/api/login", {200, c.headers, kOkBody, {}});
        api.Login(response, server.BaseURL(), "admin", "secret");
        // The outcome comes from the code "0" in the body, so a dropped id does not turn the login
        // into a failure.
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(api.SessionId(), c.expected);
        // What goes back is exactly the kept id, even when empty.
        server.ClearRequests();
        api.Logout(response);
        const TRecordedRequest sent = server.LastRequest();
        EXPECT_TRUE(sent.HasHeader("bs-session-id"));
        EXPECT_EQ(sent.Header("bs-session-id"), c.expected);
        // If the carriage return had been passed on, the text after it could have been read as a
        // header of its own.
        EXPECT_FALSE(sent.HasHeader("X-Injected"));
    }
}

// ----- Refused logins ----------------------------------------------------------------------------

TEST_F(SessionTest, RefusedLoginRaisesInvalidLoginWithTheServersCode) {
    // A session has to exist first; otherwise the empty id checked below would prove nothing.
    LogIn("S1");
    server.Reply("POST", "/api/login",
                 {401, {}, R"({"Response": {"code": "101", "message": "Login failed"}})", {}});
    const std::string port = std::to_string(server.Port());
    // Login with an address or a URL raises when the reply's code is not "0", but only after the
    // record has been filled, so the caller can still read code and message.
    EXPECT_EQ(MessageOf([&] { api.Login(response, false, "127.0.0.1", port, "admin", "wrong"); }),
              "Invalid Login");
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "101");
    EXPECT_EQ(response.message, "Login failed");
    EXPECT_EQ(api.SessionId(), "");  // replaced by the refusing reply's (absent) header
    // The address built from host and port equals the server's own base URL, and a refusal does
    // not undo it.
    EXPECT_EQ(api.BaseURL(), server.BaseURL());
    EXPECT_EQ(api.LoginId(), "admin");

    EXPECT_EQ(MessageOf([&] { api.Login(response, server.BaseURL(), "admin", "wrong"); }), "Invalid Login");

    // The login again only reports the refusal, with the stored (wrong) password.
    response = TResponse();
    EXPECT_NO_THROW(api.Login(response));
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "101");
    EXPECT_NE(server.LastRequest().body.find("\"password\": \"wrong\""), std::string::npos);
}

TEST_F(SessionTest, LoginAgainReusesStoredValuesAfterLogout) {
    LogIn("S1");
    // This reply has a code but no message, and that is enough for a logout.
    server.Reply("POST", "/api/logout", Ok("", R"({"Response": {"code": "0"}})"));
    server.Reply("POST", "/api/login", Ok("S2"));
    api.Logout(response);
    // Logout drops the session id alone. Address, login id and password stay, which is what lets
    // the login below work without arguments.
    EXPECT_EQ(api.SessionId(), "");
    EXPECT_EQ(api.BaseURL(), server.BaseURL());
    api.Login(response);
    EXPECT_EQ(api.SessionId(), "S2");
    EXPECT_EQ(server.LastRequest().body, R"({"User": {"login_id": "admin","password": "secret"}})");
}

// ----- Reading the status ------------------------------------------------------------------------

TEST_F(SessionTest, ResponseStatusIsReadFromTheFirstResponseMember) {
    struct Case {
        const char* body;
        bool ok;
        const char* code;
        const char* message;
    };
    // Before each reply the record holds code "prev" and message "prev message".
    LogIn();
    // The code is compared as text: the number 0 reads as "0" and passes, while 0.0 and "00" do
    // not. Of two Response members the first counts, but within one object the last "code" wins,
    // so "0" followed by "5" gives "5". Member names are case-sensitive. A missing code or message
    // leaves the previous text in place, and without a code ok becomes false.
    const Case cases[] = {
        {R"({"Response": {"code": "0", "message": "Success"}})", true, "0", "Success"},
        {R"({"Response": {"code": "1", "message": "Failed"}})", false, "1", "Failed"},
        {R"({"Response": {"code": 0}})", true, "0", "prev message"},
        {R"({"Response": {"code": 0.0}})", false, "0.0", "prev message"},
        {R"({"Response": {"code": "00"}})", false, "00", "prev message"},
        {R"({"Response": {"message": "first", "code": "0"}})", true, "0", "first"},
        {R"({"Response": {"code": "0"}, "Response": {"code": "9", "message": "second"}})", true, "0", "prev message"},
        {R"({"Response": {"code": "0", "code": "5"}})", false, "5", "prev message"},
        {R"({"Other": {"code": "0"}, "UserCollection": {}})", false, "prev", "prev message"},
        {R"({"response": {"code": "0"}})", false, "prev", "prev message"},
        {R"({"Response": {"code": true, "message": null}})", false, "true", "null"},
        {R"({"Response": {"unrelated": "x"}})", false, "prev", "prev message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        server.Reply("POST", "/api/login", Ok("", c.body));
        // Starting with ok set to true shows that a reply without a usable code turns it to false
        // and does not just leave it alone.
        response = TResponse{true, "prev", "prev message", "endpoint stays"};
        // The login with stored values is used because it reports a code other than "0" in the
        // record and does not raise.
        api.Login(response);
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.code, c.code);
        EXPECT_EQ(response.message, c.message);
        EXPECT_EQ(response.endpoint, "endpoint stays");
    }
}

TEST_F(SessionTest, CallsBeforeAnyLoginFailWithoutSending) {
    // Both calls depend on the address stored by an earlier login, and they check for it before
    // they send anything.
    EXPECT_EQ(MessageOf([&] { api.Login(response); }), "No server address: log in first");
    EXPECT_EQ(MessageOf([&] { api.Logout(response); }), "No server address: log in first");
    EXPECT_TRUE(server.Requests().empty());
}

// ----- HTTP statuses and unreadable replies --------------------------------------------------------

TEST_F(SessionTest, Status400And401AreReadLikeAnyReply) {
    LogIn();
    // These two statuses do not raise by themselves: the body fills the record and the session
    // header is taken over, as with status 200.
    for (const int status : {400, 401}) {
        server.Reply("POST", "/api/login", {status, {{"bs-session-id", "S9"}},
                                            R"({"Response": {"code": "20", "message": "Bad"}})", {}});
        response = TResponse();
        api.Login(response);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.code, "20");
        EXPECT_EQ(response.message, "Bad");
        EXPECT_EQ(api.SessionId(), "S9");
    }
}

TEST_F(SessionTest, OtherErrorStatusesRaiseAndReadNothing) {
    for (const int status : {300, 302, 403, 404, 500, 503}) {
        SCOPED_TRACE(status);
        // The pass before left an error reply registered for /api/login, so a good login has to be
        // set up again.
        LogIn("S1");
        // A reply that would pass if it were read.
        server.Reply("POST", "/api/login", {status, {{"bs-session-id", "S2"}}, kOkBody, {}});
        response = TResponse{false, "prev", "prev message", ""};
        EXPECT_EQ(MessageOf([&] { api.Login(response); }), "HTTPProtocolError:" + std::to_string(status));
        EXPECT_EQ(response.code, "prev");
        // The reply offered "S2", but with such a status its headers are ignored along with its
        // body.
        EXPECT_EQ(api.SessionId(), "S1");
        server.Reply("POST", "/api/logout", {status, {}, kOkBody, {}});
        EXPECT_EQ(MessageOf([&] { api.Logout(response); }), "HTTPProtocolError:" + std::to_string(status));
        EXPECT_EQ(api.SessionId(), "S1");  // a failed logout keeps the session
        EXPECT_EQ(response.code, "prev");
    }
}

TEST_F(SessionTest, RepliesThatAreNotJsonObjectsFail) {
    // The bodies cover empty text, broken JSON, HTML, and valid JSON whose root is not an object.
    // The array holds a Response with code "0" and must still fail, because the search starts from
    // an object at the root.
    const char* bodies[] = {"", "   ", "not json", "{\"Response\": ", "[{\"Response\": {\"code\": \"0\"}}]",
                            "\"0\"", "0", "null", "<html>error</html>"};
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        LogIn("S1");
        server.Reply("POST", "/api/logout", {200, {}, body, {}});
        response = TResponse{true, "prev", "prev message", ""};
        const std::string message = MessageOf([&] { api.Logout(response); });
        EXPECT_NE(message, "no error");
        EXPECT_EQ(message.find("not a plain error"), std::string::npos) << message;
        // "secret" is the password LogIn used, and an error text must not repeat it.
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        EXPECT_TRUE(response.ok);  // a failed call does not reset the record
        // An unreadable logout reply keeps the session, whereas an unreadable login reply empties
        // it.
        EXPECT_EQ(api.SessionId(), "S1");
    }
}

TEST_F(SessionTest, LargeReplyIsReadWhole) {
    LogIn("S1");
    // Rows of 59 bytes are added until the text reaches 10 MiB, which makes about 177,000 of them.
    // Every one ends in a comma, so the row added after the loop closes the array properly.
    std::string body = R"({"UserCollection": {"rows": [)";
    while (body.size() < (10u << 20)) body += R"({"user_id": "12345", "name": "A user name of some length"},)";
    body += R"({"user_id": "last"}]}, "Response": {"code": "0"}})";
    server.Reply("POST", "/api/logout", {200, {}, body, {}});
    const TJSONObject& reply = api.Logout(response);
    // The Response member comes after the rows, so the status can be found only if the reply was
    // read to its end.
    EXPECT_TRUE(response.ok);
    const auto rows = reply.FindPath("UserCollection.rows")->Elements();
    EXPECT_EQ(rows.back().Find("user_id")->Text(), "last");
    EXPECT_GT(rows.size(), 100'000u);
}

TEST_F(SessionTest, LogoutClearsTheSessionWhateverItsCode) {
    // A logout with code "7" does not raise; the refusal shows in response.ok alone.
    for (const char* code : {"0", "7"}) {
        LogIn("S1");
        server.Reply("POST", "/api/logout", Ok("", std::string(R"({"Response": {"code": ")") + code + "\"}}"));
        api.Logout(response);
        EXPECT_EQ(response.ok, std::string(code) == "0");
        EXPECT_EQ(api.SessionId(), "");
        // The id is cleared after the call, so the request itself still carries "S1".
        EXPECT_EQ(server.LastRequest().Header("bs-session-id"), "S1");
        EXPECT_EQ(server.LastRequest().target, "/api/logout");
    }
}

// ----- Transport -----------------------------------------------------------------------------------

TEST_F(SessionTest, TransportFailureKeepsSessionAndRecord) {
    LogIn("S1");
    std::uint16_t port = 0;
    {
        // Binding to port 0 makes the system pick a free port. The acceptor closes at the end of
        // this block, which leaves a port number where nothing is listening, so the login below
        // cannot connect.
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address_v4("127.0.0.1"), 0});
        port = acceptor.local_endpoint().port();
    }
    response = TResponse{true, "0", "kept", ""};
    const std::string message =
        MessageOf([&] { api.Login(response, false, "127.0.0.1", std::to_string(port), "admin", "secret"); });
    // The error text must name the port that was tried.
    EXPECT_NE(message.find(std::to_string(port)), std::string::npos) << message;
    EXPECT_EQ(api.SessionId(), "S1");
    EXPECT_EQ(response.message, "kept");
    // The values of the attempt stay stored.
    EXPECT_EQ(api.BaseURL(), "http://127.0.0.1:" + std::to_string(port) + "/api/");
}

TEST_F(SessionTest, InvalidAddressIsRefusedBeforeAnythingIsStoredOrSent) {
    LogIn("S1");
    const std::string port = std::to_string(server.Port());
    // The first two hosts contain characters that would change the URL, and the last two ports lie
    // just outside the range (0) or well above it (70000).
    const std::pair<std::string, std::string> addresses[] = {
        {"127.0.0.1/x?", port}, {"evil@127.0.0.1", port}, {"127.0.0.1", "0"}, {"127.0.0.1", "70000"}};
    for (const auto& [host, p] : addresses) {
        EXPECT_THROW(api.Login(response, false, host, p, "other", "pw"), Exception) << host;
    }
    // A base URL given as text needs an http or https scheme and a closing slash, and may hold no
    // blank or line break. Each entry breaks one of these rules.
    for (const char* url : {"127.0.0.1/api/", "ftp://127.0.0.1/api/", "http://127.0.0.1/api",
                            "http://127.0.0.1 /api/", "http://127.0.0.1/api/\r\n"}) {
        EXPECT_THROW(api.Login(response, url, "other", "pw"), Exception) << url;
    }
    // The checks run before anything is stored, so the old address and login id survive. A
    // transport failure differs: there the values of the attempt stay.
    EXPECT_EQ(api.BaseURL(), server.BaseURL());
    EXPECT_EQ(api.LoginId(), "admin");
    EXPECT_EQ(api.SessionId(), "S1");
    // LogIn cleared the list, so an empty one means that none of the refused calls reached the
    // server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(SessionTest, StalledServerFailsTheCall) {
    api.SetStallTimeoutSeconds(1);
    // The reply is held back for 4 seconds, well past the stall limit of 1 second, so the call has
    // to give up first.
    server.Reply("POST", "/api/login", {200, {}, kOkBody, std::chrono::milliseconds(4000)});
    EXPECT_THROW(api.Login(response, server.BaseURL(), "admin", "secret"), Exception);
}

TEST_F(SessionTest, LoginReplyThatIsNotJsonKeepsNoSessionId) {
    for (const char* body : {"nj", "<html>Proxy error</html>", "[1]", ""}) {
        SCOPED_TRACE(body);
        LogIn("S1");
        server.Reply("POST", "/api/login", {200, {{"bs-session-id", "nj"}}, body, {}});
        // By URL, and again with the stored values: neither keeps the header nor the old session.
        EXPECT_NE(MessageOf([&] { api.Login(response, server.BaseURL(), "admin", "secret"); }), "no error");
        EXPECT_EQ(api.SessionId(), "");
        // The failed login above left the id empty. Without a fresh "S1" the next check would pass
        // on an id that was empty already.
        LogIn("S1");
        server.Reply("POST", "/api/login", {200, {{"bs-session-id", "nj"}}, body, {}});
        EXPECT_NE(MessageOf([&] { api.Login(response); }), "no error");
        EXPECT_EQ(api.SessionId(), "");
        server.Reply("POST", "/api/logout", Ok(""));
        server.ClearRequests();
        api.Logout(response);
        EXPECT_TRUE(server.LastRequest().HasHeader("bs-session-id"));
        EXPECT_EQ(server.LastRequest().Header("bs-session-id"), "");
    }
}

TEST_F(SessionTest, TricklingServerEndsTheLoginWithAPlainError) {
    // The transfer must keep up 1024 bytes per second over 2 seconds. The whole body is under 100
    // bytes, so a reply still arriving after that time is bound to be below the limit.
    api.SetLowSpeedLimit(1024, 2);
    server.Reply("POST", "/api/login",
                 {200, {{"bs-session-id", "S1"}}, kOkBody, {}, std::chrono::milliseconds(250)});
    EXPECT_EQ(MessageOf([&] { api.Login(response, server.BaseURL(), "admin", "secret"); }),
              "Operation too slow: less than 1024 bytes per second over 2 seconds");
    EXPECT_EQ(api.SessionId(), "");
}

TEST_F(SessionTest, TotalCeilingIsSettableOnTheClient) {
    // With a required speed of 0 the slow-transfer check cannot trip, so the ceiling of 1 second
    // on the whole call is what ends it.
    api.SetLowSpeedLimit(0, 30);
    api.SetTotalTimeoutSeconds(1);
    server.Reply("POST", "/api/login", {200, {}, kOkBody, {}, std::chrono::milliseconds(30)});
    EXPECT_EQ(MessageOf([&] { api.Login(response, server.BaseURL(), "admin", "secret"); }),
              "Operation timed out: the call took longer than 1 seconds");
}

TEST_F(SessionTest, ReplyBeyondTheCapFailsNamingIt) {
    LogIn("S1");
    // The cap is 64 << 10 = 65536 bytes, which the error reports as 64 KiB. The message text alone
    // has 100 << 10 = 102400 bytes and goes over it.
    api.SetMaxReplyBytes(64 << 10);
    server.Reply("POST", "/api/logout", Ok("", R"({"Response": {"code": "0", "message": ")" + std::string(100 << 10, 'x') + "\"}}"));
    EXPECT_EQ(MessageOf([&] { api.Logout(response); }), "The server's reply is larger than the limit of 64 KiB");
    EXPECT_EQ(api.SessionId(), "S1");  // no reply arrived
}

TEST_F(SessionTest, ReplyThatIsNotUtf8IsNotJson) {
    LogIn("S1");
    server.Reply("POST", "/api/logout", Ok("", "{\"Response\": {\"code\": \"0\", \"message\": \"\xFF\xFE\"}}"));
    response = TResponse{false, "prev", "prev message", ""};
    // The position counts from zero: 39 bytes come before the first invalid one, the last of them
    // being the opening quote of the message.
    EXPECT_EQ(MessageOf([&] { api.Logout(response); }),
              "The server's reply is not JSON: Invalid JSON: the text is not valid UTF-8 (at byte 39)");
    EXPECT_EQ(response.code, "prev");
}

// Runs the same fixture with its server on https; client, CA file and LogIn are inherited
// unchanged.
class HttpsSessionTest : public SessionTest {
protected:
    HttpsSessionTest() : SessionTest(TServerScheme::Https) {}
};

TEST_F(HttpsSessionTest, TrustedServerLogsIn) {
    LogIn("TLS1");
    EXPECT_EQ(api.SessionId(), "TLS1");
    EXPECT_TRUE(api.BaseURL().starts_with("https://"));
}

TEST_F(HttpsSessionTest, UntrustedCertificateIsRefused) {
    LogIn("S1");
    // A second server is used so that the session with the first one exists and can be seen to
    // survive the failed handshake.
    TBS2TestServer untrusted(TServerScheme::HttpsUntrusted);
    untrusted.Reply("POST", "/api/login", Ok("EVIL"));
    EXPECT_THROW(api.Login(response, true, "127.0.0.1", std::to_string(untrusted.Port()), "admin", "secret"),
                 Exception);
    EXPECT_TRUE(untrusted.Requests().empty());  // no password reached it
    EXPECT_EQ(api.SessionId(), "S1");
}

// ----- Sanitizers ----------------------------------------------------------------------------------

TEST(FieldSanitizers, NameCharactersBecomeSpaces) {
    // Each refused character is replaced by one space and none is removed, so the length stays the
    // same. In "J.R. O'Neil" the second full stop becomes a space next to the one already there,
    // which gives two in a row.
    const std::pair<std::string, std::string> cases[] = {
        {"J.R. O'Neil/Smith*", "J R  O Neil Smith "},
        {"a\"b|c\\d?e:f", "a b c d e f"},
        {"Plain name - ok_1 (x)", "Plain name - ok_1 (x)"},
        {"Jos\xC3\xA9.", "Jos\xC3\xA9 "},  // multi-byte characters are kept whole
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TDM_BS2API::FieldName_AllowedCharacters(in), out) << in;
    }
}

TEST(FieldSanitizers, PhoneKeepsDigitsAndPlus) {
    // Here refused characters are removed, not replaced, so text without digits or a plus ends up
    // empty. The literal in the third row is split because "600" would otherwise be read as part
    // of the hex escape before it; the two bytes of the non-breaking space are dropped.
    const std::pair<std::string, std::string> cases[] = {
        {"+34 (93) 123-45.67", "+34931234567"},
        {"phone: none", ""},
        {"0034\xC2\xA0" "600", "0034600"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(TDM_BS2API::FieldPhone_AllowedCharacters(in), out) << in;
    }
}

}  // namespace
