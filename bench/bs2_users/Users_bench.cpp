// A 10,000-user reply, alternating round by round:
//   from memory: parsed and loaded into TUser records as getUsersList does, against simdjson's
//   DOM parse of the same text (goal: at most 2x);
//   over loopback: getUsersList's whole call (transfer, parse, walk) against the transfer alone
//   of the same reply through the same HTTP client, so the transfer's share shows on its own
//   (for reference, no goal: on loopback the transfer is the smaller part of the call).
// Timed on our side is what the caller gets; its freeing of the users after is not.
//
// bs2_users_bench [rounds]   (default 15)

#include "bench/support/PairedRuns.h"
#include "bench/support/ReadUsers.h"
#include "bench/support/UserListReply.h"
#include "bs2_api/TDM_BS2API.h"
#include "platform/http/HttpClient.h"
#include "tests/fixtures/bs2_server/TestServer.h"

#include <simdjson.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    constexpr int kUsers = 10'000;
    std::string reply = bench::UserListReply(kUsers);  // read in place: the same text after

    simdjson::dom::parser parser;
    const simdjson::padded_string padded(reply);
    const auto simdjsonParse = [&] {
        return bench::TimeOnce([&] {
            simdjson::dom::element root;
            if (parser.parse(padded).get(root) != simdjson::SUCCESS) throw std::runtime_error("simdjson refused the reply");
        });
    };
    const bench::PairedResult memory = bench::RunPaired(
        rounds,
        [&] {
            TUsers users;  // the caller's: freed after the timing
            return bench::TimeOnce([&] {
                if (bench::ReadUsers(reply, users) != kUsers) throw std::runtime_error("wrong user count");
            });
        },
        simdjsonParse);
    bench::ReportPaired("10,000 users from memory: parse + walk vs simdjson DOM", memory, 2.0, "ms", 1e3);

    TBS2TestServer server;
    server.Reply("POST", "/api/login", {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0"}})", {}});
    server.Reply("GET", "/api/users?limit=0&group_id=1", {200, {}, reply, {}});
    TDM_BS2API api;
    TResponse response;
    api.Login(response, server.BaseURL(), "admin", "secret");
    if (!response.ok) throw std::runtime_error("the test server refused the login");
    THttpClient http;
    const THttpRequest fetch{"GET", server.BaseURL() + "users?limit=0&group_id=1", {}, {}};
    const bench::PairedResult loopback = bench::RunPaired(
        rounds,
        [&] {
            TUsers users;  // the caller's: freed after the timing
            return bench::TimeOnce([&] {
                api.getUsersList(response, users, 1, "");
                if (users.user.size() != kUsers) throw std::runtime_error("wrong user count");
            });
        },
        [&] {
            return bench::TimeOnce([&] {
                if (http.Execute(fetch).body.size() != reply.size()) throw std::runtime_error("short reply");
            });
        });
    bench::ReportReference("10,000 users over loopback: getUsersList vs transfer alone", loopback, "ms", 1e3);
    return 0;
}
