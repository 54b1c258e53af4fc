// "doorctl bs2" against the project's stand-in BioStar 2 server (and its WebSocket server for the
// event stream), each test on its own TempHive.
#include "tools/doorctl/Doorctl.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "door_opener/core/DoorOpenerIdentity.h"
#include "platform/json/Json.h"
#include "tests/fixtures/bs2_server/Environment.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/fixtures/ws_server/WSTestServer.h"
#ifndef _WIN32
#include "tests/support/FreedBlockWatch.h"
#endif
#include "tests/support/TempHive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/prctl.h>
#endif

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <thread>

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const char* const kPassword = "s3cr\"et pw";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

TCannedReply Ok(const std::string& body, const std::string& session = "") {
    TCannedReply reply{200, {}, body};
    if (!session.empty()) reply.headers.push_back({"bs-session-id", session});
    return reply;
}

class Bs2CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDoorOpenerIdentity();
        SetEnvironmentValue("DOORCTL_TEST_PASSWORD", kPassword);
        server_.Reply("POST", "/api/login", Ok(R"({"Response":{"code":"0","message":"Success"}})", "S1"));
        server_.Reply("POST", "/api/logout", Ok(R"({"Response":{"code":"0"}})"));
    }
    void TearDown() override { UnsetEnvironmentValue("DOORCTL_TEST_PASSWORD"); }

    // Runs doorctl bs2 SUBCOMMAND ... against the stand-in server, the password from the environment.
    Outcome Bs2(std::vector<std::string> args, std::optional<std::string> typed = std::nullopt,
                const std::string& stdinText = "") {
        std::vector<std::string> full{"bs2"};
        full.insert(full.end(), args.begin(), args.end());
        std::istringstream in(stdinText);
        std::ostringstream out;
        std::ostringstream err;
        DoorctlIo io{in, out, err, false, [typed](const std::string&) { return typed; }};
        const int status = RunDoorctl(full, io);
        return {status, out.str(), err.str()};
    }

    std::vector<std::string> Server() const {
        return {"--http", "--ip", "127.0.0.1", "--port", std::to_string(server_.Port()), "--user", "admin",
                "--password-env", "DOORCTL_TEST_PASSWORD"};
    }

    std::vector<std::string> With(std::vector<std::string> args) const {
        for (const std::string& a : Server()) args.push_back(a);
        return args;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    TempHive hive_;
    TBS2TestServer server_;
};

TEST_F(Bs2CommandTest, UsersPrintsOneParseableJsonObjectALineAfterLoggingIn) {
    server_.Reply("POST", "/api/v2/users/search",
                  Ok(R"({"UserCollection":{"total":"2","rows":[{"user_id":"1","name":"Ann"},{"user_id":"2","name":"Bo \"B\""}]},)"
                     R"("Response":{"code":"0"}})"));
    const Outcome r = Bs2(With({"users", "--search", "A"}));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"user_id":"1","name":"Ann"})");
    for (const std::string& line : lines) EXPECT_NO_THROW(TJSONDocument::Parse(line)) << line;

    const auto requests = server_.Requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/api/login");
    EXPECT_THAT(requests[0].body, HasSubstr("\"login_id\": \"admin\""));
    EXPECT_THAT(requests[0].body, HasSubstr(R"("password": "s3cr\"et pw")"));
    EXPECT_EQ(requests[1].target, "/api/v2/users/search");
    EXPECT_EQ(requests[1].Header("bs-session-id"), "S1");
    EXPECT_EQ(requests.back().target, "/api/logout");
    // The password is sent, never shown.
    EXPECT_THAT(r.out + r.err, Not(HasSubstr("s3cr")));
}

TEST_F(Bs2CommandTest, TableShowsTheScalarColumnsOfTheRows) {
    server_.Reply("POST", "/api/v2/doors/search",
                  Ok(R"({"DoorCollection":{"rows":[{"id":"7","name":"Hall","door_group_id":{"id":"1"}},{"id":"8","name":"Yard"}]},)"
                     R"("Response":{"code":"0"}})"));
    const Outcome r = Bs2(With({"doors", "--table"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "id\tname\n7\tHall\n8\tYard\n");
}

TEST_F(Bs2CommandTest, DoorOpenPostsTheDoorAndPrintsTheResult) {
    server_.Reply("POST", "/api/doors/open", Ok(R"({"Response":{"code":"0","message":"Success"}})"));
    const Outcome r = Bs2(With({"door-open", "7"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\"door_id\":7,\"code\":\"0\",\"message\":\"Success\"}\n");
    bool posted = false;
    for (const TRecordedRequest& request : server_.Requests())
        if (request.target == "/api/doors/open") {
            posted = true;
            EXPECT_THAT(request.body, HasSubstr("7"));
        }
    EXPECT_TRUE(posted);
}

TEST_F(Bs2CommandTest, EventTypeCodesGoIntoTheSearchAndBadOnesAreRefusedBeforeSending) {
    server_.Reply("POST", "/api/events/search",
                  Ok(R"({"EventCollection":{"rows":[{"id": "1", "server_datetime": "2026-12-20T07:00:05.00Z", "datetime": "2026-12-20T07:00:00.00Z",)"
                     R"( "hint": "101", "timezone": {"half": "0", "hour": "1", "negative": "0"}, "is_dst": "0",)"
                     R"( "device_id": {"id": "541", "name": "Main entrance"}}]},"Response":{"code":"0"}})"));
    Outcome r = Bs2(With({"events", "--types", "4865, 4866", "--limit", "5"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(server_.Requests().at(1).body, HasSubstr(R"("4865","4866")"));
    EXPECT_EQ(Lines(r.out).size(), 1u);

    server_.ClearRequests();
    r = Bs2(With({"events", "--types", "4865\",\"x"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("--types"));
    EXPECT_THAT(server_.Requests(), IsEmpty());
}

TEST_F(Bs2CommandTest, RefusalsPrintTheServersCodeAndMessageWithStatusOne) {
    server_.Reply("GET", "/api/devices", Ok(R"({"Response":{"code":"20","message":"Permission denied"}})"));
    Outcome r = Bs2(With({"devices"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: The server refused the call: code 20: Permission denied\n");
    EXPECT_THAT(r.out, IsEmpty());

    server_.Reply("POST", "/api/login", {401, {}, R"({"Response":{"code":"1003","message":"Login failed"}})"});
    r = Bs2(With({"devices"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ERROR: The server refused the call: code 1003: Login failed\n");
}

TEST_F(Bs2CommandTest, TheConnectionPanelsStoredValuesAreTheDefault) {
    TAPIRegistry::SetString(registry_folder, "bs2-api-protocol", "http");
    TAPIRegistry::SetString(registry_folder, "bs2-api-ip", "127.0.0.1");
    TAPIRegistry::SetString(registry_folder, "bs2-api-port", std::to_string(server_.Port()));
    TAPIRegistry::SetString(registry_folder, "bs2-userid", "stored-admin");
    TAPIRegistry::SetString(registry_folder, "bs2-password", TCrypt::EncodePWDEx("stored-pw", TCrypt::ScramblerKey(), 0, 5));
    server_.Reply("GET", "/api/cards?offset=0&limit=200", Ok(R"({"CardCollection":{"total":"0","rows":[]},"Response":{"code":"0"}})"));
    const Outcome r = Bs2({"cards"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(server_.Requests().at(0).body, HasSubstr("\"login_id\": \"stored-admin\""));
    EXPECT_THAT(server_.Requests().at(0).body, HasSubstr("\"password\": \"stored-pw\""));
}

TEST_F(Bs2CommandTest, ABracketedHostThatIsNoIPv6AddressIsRefusedBeforeAnythingIsSent) {
    const std::string port = std::to_string(server_.Port());
    for (const std::string host : {"[[41]", "[127.0.2.81]"}) {
        // Given, or stored by the connection panel; no password is asked for either.
        Outcome r = Bs2({"devices", "--http", "--ip", host, "--port", port, "--user", "admin"});
        EXPECT_EQ(r.status, 1) << host;
        EXPECT_THAT(r.err, HasSubstr("Invalid server address '" + host + "'"));
        EXPECT_THAT(r.err, HasSubstr("only an IPv6 address goes between '[' and ']'"));

        TAPIRegistry::SetString(registry_folder, "bs2-api-ip", host);
        r = Bs2({"devices", "--http", "--port", port, "--user", "admin"});
        EXPECT_EQ(r.status, 1) << host;
        EXPECT_THAT(r.err, HasSubstr("Invalid server address '" + host + "'"));
    }
    EXPECT_THAT(server_.Requests(), IsEmpty());
}

// The password is in memory only while doorctl needs it: every block that held it (the password,
// a line read, the login's body) is wiped before it is freed, and meanwhile the process can't be
// dumped.
TEST_F(Bs2CommandTest, ThePasswordIsWipedOnceSentAndTheProcessIsNotDumpableMeanwhile) {
#ifdef _WIN32
    GTEST_SKIP() << "the freed-block watch and the dump switch are Linux's (the wipe itself: Secret_test)";
#else
    // Long enough that no copy fits a string's own small buffer, and past the first room of the
    // buffer a line is read into.
    std::string password = "wipe me: ";
    for (int i = 0; password.size() < 300; ++i) password += static_cast<char>('a' + i % 26);
    server_.Reply("GET", "/api/devices", Ok(R"({"DeviceCollection":{"total":"0","rows":[]},"Response":{"code":"0"}})"));
    int dumpableDuringLogin = -1;
    server_.SetHandler([&](const TRecordedRequest& request, TCannedReply&) {
        if (request.target == "/api/login") dumpableDuringLogin = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
        return false;
    });
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
    SetEnvironmentValue("DOORCTL_TEST_PASSWORD", password);
    const std::vector<std::string> where{"bs2", "devices", "--http", "--ip", "127.0.0.1", "--port",
                                         std::to_string(server_.Port()), "--user", "admin"};
    for (const std::string source : {"--password-env", "--password-stdin", "stored"}) {
        SCOPED_TRACE(source);
        std::vector<std::string> args = where;
        if (source == "stored") {
            TAPIRegistry::SetString(registry_folder, "bs2-password", TCrypt::EncodePWDEx(password, TCrypt::ScramblerKey(), 0, 5));
        } else {
            args.push_back(source);
        }
        if (source == "--password-env") args.push_back("DOORCTL_TEST_PASSWORD");
        std::istringstream in(password + "\r\n");
        std::ostringstream out;
        std::ostringstream err;
        DoorctlIo io{in, out, err, false, {}};
        server_.ClearRequests();
        dumpableDuringLogin = -1;
        int status = -1;
        int unwiped = -1;
        {
            const TFreedBlockWatch watch(password);
            status = RunDoorctl(args, io);
            unwiped = watch.Found();
        }
        EXPECT_EQ(status, 0) << err.str();
        EXPECT_EQ(unwiped, 0) << "blocks freed with the password still in them";
        EXPECT_EQ(dumpableDuringLogin, 0);
        EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1) << "dumpable again once the command is over";
        ASSERT_FALSE(server_.Requests().empty());
        EXPECT_THAT(server_.Requests().at(0).body, HasSubstr("\"password\": \"" + password + "\""));
    }
#endif
}

TEST_F(Bs2CommandTest, PasswordSources) {
    server_.Reply("GET", "/api/devices", Ok(R"({"DeviceCollection":{"total":"0","rows":[]},"Response":{"code":"0"}})"));
    const std::vector<std::string> where{"--http", "--ip", "127.0.0.1", "--port", std::to_string(server_.Port()),
                                         "--user", "admin"};
    auto run = [&](std::vector<std::string> extra, std::optional<std::string> typed, const std::string& input) {
        std::vector<std::string> args{"devices"};
        args.insert(args.end(), where.begin(), where.end());
        args.insert(args.end(), extra.begin(), extra.end());
        server_.ClearRequests();
        return Bs2(args, typed, input);
    };
    Outcome r = run({"--password-stdin"}, std::nullopt, "from stdin\r\nnot this\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(server_.Requests().at(0).body, HasSubstr("\"password\": \"from stdin\""));

    r = run({}, std::string("typed"), "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(server_.Requests().at(0).body, HasSubstr("\"password\": \"typed\""));

    // Nowhere to get one from: refused before anything is sent.
    r = run({}, std::nullopt, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("No password"));
    EXPECT_THAT(server_.Requests(), IsEmpty());

    r = run({"--password-env", "DOORCTL_NO_SUCH_VARIABLE"}, std::nullopt, "");
    EXPECT_EQ(r.status, 2);
    // An argument is never a password source.
    r = run({"--password", "pw"}, std::nullopt, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Unknown option --password"));
}

TEST_F(Bs2CommandTest, EventsFollowPrintsEachStreamedEventUntilTheServerEndsIt) {
    TWSTestServer stream;
    server_.Reply("POST", "/api/events/start", Ok(R"({"Response":{"code":"0"}})"));
    server_.Reply("POST", "/api/events/stop", Ok(R"({"Response":{"code":"0"}})"));
    stream.OnText([&stream](int, const std::string& text) {
        if (text.rfind("bs-session-id=", 0) != 0) return;
        stream.SendText(R"({"Event":{"id":"1"}})");
        stream.SendText("not json");
        stream.Close();
    });
    const Outcome r = Bs2(With({"events", "follow", "--stream-port", std::to_string(stream.Port())}));
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR: The server ended the event stream: Connection closed (1000) Closed by the server\n"));
    EXPECT_EQ(r.out, "{\"Event\":{\"id\":\"1\"}}\nnull\n");
    EXPECT_EQ(stream.Texts().at(0), "bs-session-id=S1");
}

TEST_F(Bs2CommandTest, EventsFollowEndsWithTheCauseWhenTheServerBreaksTheProtocol) {
    TWSTestServer stream;
    stream.HoldCloses();  // and never ends the connection either
    server_.Reply("POST", "/api/events/start", Ok(R"({"Response":{"code":"0"}})"));
    stream.OnText([&stream](int, const std::string& text) {
        if (text.rfind("bs-session-id=", 0) != 0) return;
        stream.SendText(R"({"Event":{"id":"1"}})");
        stream.SendRaw(std::string("\x83\x00", 2));  // a reserved opcode
    });
    const Outcome r = Bs2(With({"events", "follow", "--stream-port", std::to_string(stream.Port())}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "{\"Event\":{\"id\":\"1\"}}\n");
    EXPECT_THAT(r.err, HasSubstr("ERROR: The server ended the event stream: Connection closed (1002) The server broke the "
                                 "WebSocket protocol: The WebSocket frame contained an illegal opcode\n"));
    ASSERT_TRUE(stream.WaitForClosed());
    EXPECT_EQ(stream.Events().back().closeCode, 1002);
}

// Ctrl-C while the server holds the stream and never answers the close: doorctl ends after the
// client's close time-out and says why.
TEST_F(Bs2CommandTest, EventsFollowEndsOnCtrlCWhenTheServerNeverAnswersTheClose) {
    TWSTestServer stream;
    stream.HoldCloses();
    server_.Reply("POST", "/api/events/start", Ok(R"({"Response":{"code":"0"}})"));
    server_.Reply("POST", "/api/events/stop", Ok(R"({"Response":{"code":"0"}})"));
    std::thread operatorHand([&stream] {
        if (stream.WaitForTexts(1)) std::raise(SIGINT);  // the session text: follow's handler is set
    });
    const Outcome r = Bs2(With({"events", "follow", "--stream-port", std::to_string(stream.Port())}));
    operatorHand.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("event stream: Connection closed (1006) The server did not answer the close within 5 s\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("ERROR")));
}

}  // namespace
