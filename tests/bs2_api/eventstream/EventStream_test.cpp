#include "bs2_api/TDM_BS2API.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "bs2_api/BaseAddress.h"
#include "platform/base/Exception.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/fixtures/ws_server/WSTestServer.h"
#include "tests/support/MessageOf.h"

using namespace std::chrono_literals;
using TKind = TWSServerEvent::TKind;

namespace {

const TCannedReply kEmptyOk{200, {}, "{}", {}};

// What a callback received, in order, from any thread.
class TLog {
public:
    // The entry and its thread id are stored under one lock, so the same index in both lists
    // belongs to the same callback. Waiters are woken after the lock is released and can take it
    // at once.
    void Add(std::string entry) {
        {
            std::lock_guard lock(FMutex);
            FEntries.push_back(std::move(entry));
            FThreads.push_back(std::this_thread::get_id());
        }
        FChanged.notify_all();
    }
    // Returns a copy, so a test can go through it while the reader thread keeps adding entries.
    std::vector<std::string> Entries() const {
        std::lock_guard lock(FMutex);
        return FEntries;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard lock(FMutex);
        return FThreads;
    }
    // Returns false if the count is not reached in time. Entries logged before the call count too,
    // so nothing is missed when the callback was faster than the test.
    bool WaitForCount(std::size_t count, std::chrono::milliseconds timeout = 10s) const {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, timeout, [&] { return FEntries.size() >= count; });
    }
    // Searches the whole log each time, so an older entry that contains the text satisfies the
    // wait at once. Pick a text that only the awaited step can produce.
    bool WaitFor(const std::string& part, std::chrono::milliseconds timeout = 10s) const {
        std::unique_lock lock(FMutex);
        return FChanged.wait_for(lock, timeout, [&] {
            return std::any_of(FEntries.begin(), FEntries.end(), [&](const auto& e) { return e.find(part) != std::string::npos; });
        });
    }

    // An event callback that logs the value as compact JSON, or "null".
    TBS2SocketEvent Events() {
        // The callback holds a plain pointer to this log, which must therefore live until the
        // client can no longer call it. A null document is logged as "null".
        return [this](std::unique_ptr<TJSONDocument> jv) { Add(jv ? jv->Root().ToJSON() : "null"); };
    }
    // A status callback that logs "code: info".
    TBS2SocketClientConnectionStatus Statuses() {
        return [this](std::int32_t code, const std::string& info) { Add(std::to_string(code) + ": " + info); };
    }

private:
    // Mutable, because the const methods that read and wait have to lock it as well.
    mutable std::mutex FMutex;
    mutable std::condition_variable FChanged;
    std::vector<std::string> FEntries;
    std::vector<std::thread::id> FThreads;
};

// A client logged in (session "S1") to a REST test server, beside a WebSocket test server.
class EventStreamTest : public ::testing::Test {
protected:
    // Leaves each test with a client that is logged in but has no open stream. Derived fixtures
    // pass another scheme, which changes the WebSocket server only.
    explicit EventStreamTest(TServerScheme wsScheme = TServerScheme::Http) : ws(wsScheme) {
        api.SetCAFile(TBS2TestServer::CAFile());
        api.ipeWSC->SetTimeout(5);
        // The session id comes from this reply's header, and it is the "S1" that later requests
        // and the first socket message must carry.
        rest.Reply("POST", "/api/login", {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0"}})", {}});
        rest.Reply("POST", "/api/events/start", kEmptyOk);
        rest.Reply("POST", "/api/events/stop", kEmptyOk);
        api.Login(response, rest.BaseURL(), "admin", "secret");
        // Removes the login request, so the tests can compare the complete list of REST calls that
        // follow.
        rest.ClearRequests();
    }

    std::string Port() const { return std::to_string(ws.Port()); }
    // Uses the form without a status callback, which leaves a status callback set earlier in
    // place.
    void Activate(TBS2SocketEvent callback) { api.EventsActivate(false, "127.0.0.1", Port(), std::move(callback)); }

    std::vector<std::string> RestTargets() const {
        std::vector<std::string> targets;
        for (const auto& request : rest.Requests()) targets.push_back(request.method + " " + request.target);
        return targets;
    }
    // Connections are told apart by number, the first stream being 1, so the closing of a later
    // stream cannot satisfy the wait for an earlier one.
    bool WaitForWsClosed(int connection) const {
        return ws.WaitFor([connection](const auto& seen) {
            return std::any_of(seen.begin(), seen.end(),
                               [&](const auto& e) { return e.kind == TKind::Closed && e.connection == connection; });
        });
    }

    // A further log that outlives the client (the reader thread may still be writing to it).
    TLog& NewLog() { return extraLogs.emplace_back(); }

    TBS2TestServer rest;
    TWSTestServer ws;
    TLog events;
    TLog statuses;
    std::list<TLog> extraLogs;
    TDM_BS2API api;  // after the logs: destroyed first
    TResponse response;
};

TEST(EventStreamAddress, SchemeHostPortAndPath) {
    EXPECT_EQ(MakeEventStreamAddress(false, "10.0.0.5", "80"), "ws://10.0.0.5:80/wsapi");
    EXPECT_EQ(MakeEventStreamAddress(true, "127.0.0.1", "443"), "wss://127.0.0.1:443/wsapi");
    EXPECT_EQ(MakeEventStreamAddress(false, "[::1]", "9701"), "ws://[::1]:9701/wsapi");
    for (const auto& [host, port] : std::vector<std::pair<std::string, std::string>>{
             {"10.0.0.5/x", "80"}, {"a@b", "80"}, {"h#", "80"}, {"", "80"}, {"h", "0"}, {"h", "80/x"},
             {"[[41]", "80"}, {"[127.0.2.81]", "9701"}}) {
        EXPECT_THROW(MakeEventStreamAddress(false, host, port), Exception) << host << ":" << port;
    }
}

TEST(EventStreamSetUp, ClientCreatedWithoutAuthenticationOrProxyTls) {
    TDM_BS2API api;
    ASSERT_NE(api.ipeWSC, nullptr);
    EXPECT_EQ(api.ipeWSC->AuthScheme(), TAuthScheme::authNone);
    EXPECT_EQ(api.ipeWSC->ProxyAuthScheme(), TAuthScheme::authNone);
    EXPECT_EQ(api.ipeWSC->ProxySSL(), TProxySSL::psNever);
    EXPECT_FALSE(api.ipeWSC->Connected());
    EXPECT_NO_THROW(api.EventsDeactivate());  // closed, nothing to do, no address needed
}

// ----- Opening ---------------------------------------------------------------------------------

TEST_F(EventStreamTest, OpensWsapiThenSendsTheSessionAndStartsThePushOnce) {
    bool sessionFirst = false;
    // The activation waits for the reply to its start request, so the handler can hold it up. If
    // the session message came only after that request, it could not arrive during these 2 seconds
    // and the flag would stay false.
    rest.SetHandler([&](const TRecordedRequest& request, TCannedReply&) {
        if (request.target == "/api/events/start") sessionFirst = ws.WaitForTexts(1, 2s);
        return false;
    });
    Activate(events.Events());
    EXPECT_EQ(api.ipeWSC->URL(), "ws://127.0.0.1:" + Port() + "/wsapi");
    EXPECT_TRUE(api.ipeWSC->Connected());

    // The server records its events on its own side, so the test waits for the first one before it
    // reads the list.
    ASSERT_TRUE(ws.WaitFor([](const auto& e) { return !e.empty(); }));
    const auto serverEvents = ws.Events();
    EXPECT_EQ(serverEvents.at(0).kind, TKind::Opened);
    EXPECT_EQ(serverEvents.at(0).data, "/wsapi");
    EXPECT_EQ(serverEvents.at(0).host, "127.0.0.1:" + Port());
    ASSERT_TRUE(ws.WaitForTexts(1));
    EXPECT_EQ(ws.Texts(), std::vector<std::string>{"bs-session-id=S1"});

    EXPECT_TRUE(sessionFirst) << "the session message goes before the start request";
    EXPECT_EQ(RestTargets(), std::vector<std::string>{"POST /api/events/start"});
    const TRecordedRequest start = rest.LastRequest();
    EXPECT_EQ(start.Header("bs-session-id"), "S1");
    EXPECT_EQ(start.body, "{}");
    // Only the 16 characters of "application/json" are compared, which lets a charset follow.
    EXPECT_EQ(start.Header("Content-Type").substr(0, 16), "application/json");
}

TEST_F(EventStreamTest, RefusedOpeningSendsNothingAndKeepsTheCallbacks) {
    Activate(events.Events());
    ASSERT_TRUE(ws.WaitForTexts(1));
    // Set once the first stream is open, so that only the second activation is refused.
    ws.RefuseUpgrades(403);
    // Drops the first activation's start request; anything recorded from here on would come from
    // the refused attempt.
    rest.ClearRequests();
    TLog& second = NewLog();
    const std::string message = MessageOf([&] { Activate(second.Events()); });
    EXPECT_TRUE(message.starts_with("WebSocketClient Connection Error [StatusCode=403] ")) << message;
    EXPECT_TRUE(RestTargets().empty()) << "no push started";
    EXPECT_EQ(ws.Texts().size(), 1u) << "only the first connection's session message";
    EXPECT_FALSE(api.ipeWSC->Connected());
    EXPECT_TRUE(WaitForWsClosed(1)) << "the first stream was closed before the attempt";

    // The first call's callback is still the one kept.
    api.ipeWebSocketClientDataIn(*api.ipeWSC, 1, R"({"kept":true})", {}, true, true);
    // No stream is open any more, so the message was handed straight to the client's handler, on
    // the test's own thread. The log it lands in shows which callback is still set.
    EXPECT_EQ(events.Entries(), std::vector<std::string>{R"({"kept":true})"});
    EXPECT_TRUE(second.Entries().empty());
}

TEST_F(EventStreamTest, FailingStartRequestFailsTheActivation) {
    // Here the socket opens and the session goes out before the failure, so the activation has to
    // undo an open stream.
    rest.Reply("POST", "/api/events/start", {500, {}, "", {}});
    EXPECT_EQ(MessageOf([&] { Activate(events.Events()); }), "HTTPProtocolError:500");
    EXPECT_FALSE(api.ipeWSC->Connected());
    EXPECT_TRUE(WaitForWsClosed(1));
    // Calls the handler directly, because the closed stream cannot deliver a message that would
    // show whether a callback is set.
    api.ipeWebSocketClientDataIn(*api.ipeWSC, 1, "{}", {}, true, true);
    EXPECT_TRUE(events.Entries().empty()) << "the callback was not kept";
}

TEST_F(EventStreamTest, BadAddressIsRefusedBeforeTheOpenStreamIsTouched) {
    Activate(events.Events());
    // The host with a path fails while the address is being built, which must happen before the
    // old stream is closed. Otherwise a typing error would cost the caller a working stream.
    EXPECT_NE(MessageOf([&] { api.EventsActivate(false, "127.0.0.1/x", Port(), events.Events()); }).find("Invalid server address"),
              std::string::npos);
    EXPECT_TRUE(api.ipeWSC->Connected());
}

// ----- Messages --------------------------------------------------------------------------------

TEST_F(EventStreamTest, MessagesReachTheCallbackParsedOnTheReaderThread) {
    Activate(events.Events());
    // Four messages give four callbacks in the order sent. Text that is no JSON and empty text
    // both arrive as null, so a callback has to check the pointer, and the message sent in
    // fragments arrives as one document.
    ws.SendText(R"({"Event": {"id": "7", "user_id": {"user_id": "12"}}})");
    ws.SendText("not json {");
    ws.SendText("");
    ws.SendFragmented(R"({"Event": {"id": "8", "device_id": {"id": "541"}, "pad": ")" + std::string(5000, 'p') + R"("}})", 5);
    ASSERT_TRUE(events.WaitForCount(4));
    const auto got = events.Entries();
    EXPECT_EQ(got.at(0), R"({"Event":{"id":"7","user_id":{"user_id":"12"}}})");
    EXPECT_EQ(got.at(1), "null");
    EXPECT_EQ(got.at(2), "null");
    EXPECT_EQ(got.at(3), R"({"Event":{"id":"8","device_id":{"id":"541"},"pad":")" + std::string(5000, 'p') + R"("}})");
    // No entry was logged on the test's thread, so a callback that touches data shared with other
    // threads needs its own locking.
    for (const auto& thread : events.Threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(EventStreamTest, MessageWithoutCallbackIsDropped) {
    // Before any activation: no callback, nothing happens.
    EXPECT_NO_THROW(api.ipeWebSocketClientDataIn(*api.ipeWSC, 1, "{}", {}, true, true));
    // A stream opened without EventsActivate delivers to no one.
    api.ipeWSC->SetURL(ws.URL());
    // Connecting the socket directly skips EventsActivate, so the stream is open while no event
    // callback is set.
    api.ipeWSC->Connect();
    ws.SendText("{}");
    ws.SendText("bad");
    api.ipeWSC->Disconnect();
    // Even the message that is no JSON counts as dropped and not as an error when nobody listens.
    EXPECT_TRUE(api.ipeWSC->LastError().empty());
}

TEST_F(EventStreamTest, OversizedMessageEndsTheStreamWithAnErrorEvent) {
    api.ipeWSC->SetMaxMessageSize(1024);
    api.EventsActivate(false, "127.0.0.1", Port(), events.Events(), statuses.Statuses());
    // One byte more than the limit of 1024 set above, the smallest message that must be refused.
    ws.SendText(std::string(1025, ' '));
    ASSERT_TRUE(statuses.WaitFor("Connection closed"));  // after the error event
    EXPECT_FALSE(api.ipeWSC->Connected());
    EXPECT_EQ(api.ipeWSC->LastError(), "WebSocketClient Error [1009] A message larger than 1024 bytes arrived; the stream is closed");
    EXPECT_TRUE(events.Entries().empty());
}

TEST_F(EventStreamTest, CallbackErrorIsReportedAndTheStreamGoesOn) {
    // Throws on the null that "junk" produces and logs the documents, so one callback shows both
    // the failure and what comes after it.
    api.EventsActivate(false, "127.0.0.1", Port(), [&](std::unique_ptr<TJSONDocument> jv) {
        if (!jv) throw Exception("cannot use it");
        events.Add(jv->Root().ToJSON());
    });
    ws.SendText("junk");
    ws.SendText("[1]");
    // Messages are handled in order, so once "[1]" has been logged the failure for "junk" is
    // already recorded and LastError can be read.
    ASSERT_TRUE(events.WaitForCount(1));
    EXPECT_EQ(events.Entries().at(0), "[1]");
    EXPECT_EQ(api.ipeWSC->LastError(), "WebSocketClient Error [" + std::to_string(WSHandlerFailed) + "] cannot use it");
    EXPECT_TRUE(api.ipeWSC->Connected());
}

// ----- Closing ---------------------------------------------------------------------------------

TEST_F(EventStreamTest, DeactivateOnAClosedStreamSendsNothing) {
    // The first call comes before any stream was opened, the second one below after the server has
    // closed it.
    api.EventsDeactivate();
    Activate(events.Events());
    ws.Close(1000);
    ASSERT_TRUE(WaitForWsClosed(1));
    // The client may notice the closing a little later than the server records it, so this polls
    // for up to 200 times 10 ms, about 2 seconds.
    for (int i = 0; i < 200 && api.ipeWSC->Connected(); ++i) std::this_thread::sleep_for(10ms);
    rest.ClearRequests();
    api.EventsDeactivate();
    EXPECT_TRUE(RestTargets().empty());
}

TEST_F(EventStreamTest, DeactivateStopsThePushThenCloses) {
    Activate(events.Events());
    rest.ClearRequests();
    bool openAtStop = false;
    rest.SetHandler([&](const TRecordedRequest& request, TCannedReply&) {
        if (request.target == "/api/events/stop") openAtStop = !ws.WaitForClosed(0ms);
        return false;
    });
    api.EventsDeactivate();
    EXPECT_EQ(RestTargets(), std::vector<std::string>{"POST /api/events/stop"});
    EXPECT_EQ(rest.LastRequest().Header("bs-session-id"), "S1");
    EXPECT_EQ(rest.LastRequest().body, "{}");
    EXPECT_TRUE(openAtStop) << "the stop request goes while the stream is open";
    EXPECT_FALSE(api.ipeWSC->Connected());
    ASSERT_TRUE(WaitForWsClosed(1));
    EXPECT_EQ(ws.Events().back().closeCode, 1000);

    // No callback once EventsDeactivate has returned.
    const std::size_t count = events.Entries().size();
    ws.SendText("{}");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.Entries().size(), count);
}

TEST_F(EventStreamTest, FailingStopRequestLeavesTheStreamOpen) {
    Activate(events.Events());
    // The stop request fails before the closing step, so the exception reaches the caller with the
    // stream still open. The caller can try again, and must not take the stream for closed.
    rest.Reply("POST", "/api/events/stop", {404, {}, "", {}});
    EXPECT_EQ(MessageOf([&] { api.EventsDeactivate(); }), "HTTPProtocolError:404");
    EXPECT_TRUE(api.ipeWSC->Connected());
    // A message that still arrives shows that the callback was kept as well as the connection.
    ws.SendText("[2]");
    ASSERT_TRUE(events.WaitForCount(1));
    EXPECT_EQ(events.Entries().at(0), "[2]");
}

TEST_F(EventStreamTest, ServerCloseLeavesTheCallbacksSetAndConnectedFalse) {
    api.EventsActivate(false, "127.0.0.1", Port(), events.Events(), statuses.Statuses());
    // The server ends the stream without any EventsDeactivate call, so the client learns of it
    // only through its reader.
    ws.Close(1001);
    ASSERT_TRUE(statuses.WaitFor("Connection closed"));
    EXPECT_FALSE(api.ipeWSC->Connected());
    // The log puts "1001: " in front, so the code appears twice: once as the callback's number and
    // once in its text.
    EXPECT_EQ(statuses.Entries().back(), "1001: Connection closed (1001) Closed by the server");
    // Handing a message in directly shows that a close by the server does not clear the event
    // callback.
    api.ipeWebSocketClientDataIn(*api.ipeWSC, 1, "[3]", {}, true, true);
    EXPECT_EQ(events.Entries(), std::vector<std::string>{"[3]"});
}

// ----- Activating again ------------------------------------------------------------------------

TEST_F(EventStreamTest, ActivatingTwiceClosesTheFirstAndReplacesTheCallbacks) {
    api.EventsActivate(false, "127.0.0.1", Port(), events.Events(), statuses.Statuses());
    TLog& events2 = NewLog();
    TLog& statuses2 = NewLog();
    api.EventsActivate(false, "127.0.0.1", Port(), events2.Events(), statuses2.Statuses());

    // The first status callback saw the first stream close before the second opened.
    const auto seen = statuses.Entries();
    // The search for the handshake starts at this closing entry, so it can only find the handshake
    // of the second stream. The old status callback thus stays in use until the new stream is
    // open.
    const auto closed = std::find_if(seen.begin(), seen.end(), [](const auto& s) { return s.find("Connection closed") != std::string::npos; });
    ASSERT_NE(closed, seen.end());
    EXPECT_TRUE(std::any_of(closed, seen.end(), [](const auto& s) { return s.find("WebSocket handshake complete") != std::string::npos; }));
    ASSERT_TRUE(WaitForWsClosed(1));
    // Two starts and no stop: replacing a stream closes the first one without sending the stop
    // request.
    EXPECT_EQ(RestTargets(), (std::vector<std::string>{"POST /api/events/start", "POST /api/events/start"}));

    ws.SendText("[4]");
    ASSERT_TRUE(events2.WaitForCount(1));
    EXPECT_EQ(events2.Entries().at(0), "[4]");
    EXPECT_TRUE(events.Entries().empty());
    // Taken after the second activation is complete. The closing below must reach the second
    // status log and leave this number as it is.
    const std::size_t before = statuses.Entries().size();
    ws.Close(1000);
    ASSERT_TRUE(statuses2.WaitFor("Connection closed"));
    EXPECT_EQ(statuses.Entries().size(), before);
}

TEST_F(EventStreamTest, FirstFormKeepsAnEarlierStatusCallback) {
    api.EventsActivate(false, "127.0.0.1", Port(), events.Events(), statuses.Statuses());
    TLog& events2 = NewLog();
    Activate(events2.Events());
    ws.Close(1000);
    // The whole text is awaited because activating again has already closed the first stream and
    // logged a "Connection closed" entry of its own.
    ASSERT_TRUE(statuses.WaitFor("Connection closed (1000) Closed by the server"));
    ws.SendText("late");  // to a closed stream: not delivered
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(events2.Entries().empty());
}

TEST_F(EventStreamTest, DestructionWithMessagesFlowingStopsTheCallbacks) {
    // Held by pointer, so the client can be destroyed in the middle of the test while the log and
    // both servers live on.
    auto local = std::make_unique<TDM_BS2API>();
    local->Login(response, rest.BaseURL(), "admin", "secret");
    local->EventsActivate(false, "127.0.0.1", Port(), events.Events());
    // Many messages are sent so that some are likely to be still on their way when the client is
    // destroyed.
    for (int i = 0; i < 200; ++i) ws.SendText("[" + std::to_string(i) + "]");
    ASSERT_TRUE(events.WaitForCount(1));
    local.reset();
    // Read after the destructor has returned. If the reader thread could still call back at that
    // point, the number would grow during the pause below.
    const std::size_t count = events.Entries().size();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(events.Entries().size(), count);
}

// ----- wss -------------------------------------------------------------------------------------

class SecureEventStreamTest : public EventStreamTest {
protected:
    // The base constructor has already given the client the test CA file, and this fixture relies
    // on it for the wss connection as well.
    SecureEventStreamTest() : EventStreamTest(TServerScheme::Https) {}
};

TEST_F(SecureEventStreamTest, TrustedServerGetsTheSession) {
    // The first argument selects wss; the helper Activate passes false and would not fit this
    // server.
    api.EventsActivate(true, "127.0.0.1", Port(), events.Events());
    EXPECT_EQ(api.ipeWSC->URL(), "wss://127.0.0.1:" + Port() + "/wsapi");
    ASSERT_TRUE(ws.WaitForTexts(1));
    EXPECT_EQ(ws.Texts().at(0), "bs-session-id=S1");
}

class UntrustedEventStreamTest : public EventStreamTest {
protected:
    // The server's certificate does not pass the check against the CA file that the base fixture
    // sets.
    UntrustedEventStreamTest() : EventStreamTest(TServerScheme::HttpsUntrusted) {}
};

TEST_F(UntrustedEventStreamTest, UntrustedCertificateIsRefusedBeforeAnySessionMessage) {
    const std::string message = MessageOf([&] { api.EventsActivate(true, "127.0.0.1", Port(), events.Events()); });
    EXPECT_TRUE(message.starts_with("WebSocketClient Connection Error [StatusCode=")) << message;
    // The text shows that the certificate check ended the attempt, and not a timeout or a refused
    // connection.
    EXPECT_NE(message.find("failed the check"), std::string::npos) << message;
    EXPECT_FALSE(api.ipeWSC->Connected());
    // The server has not even recorded an opening, so the connection ended before the upgrade and
    // the session id was not sent.
    EXPECT_TRUE(ws.Events().empty());
    EXPECT_TRUE(RestTargets().empty());
}

}  // namespace
