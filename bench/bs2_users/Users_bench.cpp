// User-list replies of 10,000 and 100,000 users, alternating round by round:
//   from memory: parsed and loaded into TUser records as getUsersList does, and the records freed
//   again (the whole cost of a call to its caller), against simdjson's DOM parse of the same text:
//   at most 1.6x at both sizes; every call alike (the median of the even calls against that of the
//   odd ones, at most 1.1x apart); 100,000 users at most 11x the cost of 10,000;
//   over loopback: getUsersList's whole call (transfer, parse, walk, freeing) against the transfer
//   alone of the same reply through the same HTTP client, so the transfer's share shows on its own
//   (for reference, no goal: on loopback the transfer is the smaller part of the call).
//
// bs2_users_bench [rounds]   (default 15)

#include "bench/support/PairedRuns.h"
#include "bench/support/ReadUsers.h"
#include "bench/support/UserListReply.h"
#include "bs2_api/TDM_BS2API.h"
#include "platform/http/HttpClient.h"
#include "tests/fixtures/bs2_server/TestServer.h"

#include <simdjson.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
// Parse, walk and free, against simdjson's DOM parse, for `users` users; the calls' own times.
bench::PairedResult FromMemory(int users, int rounds, simdjson::dom::parser& parser) {
    std::string reply = bench::UserListReply(users);  // read in place: the same text after
    const simdjson::padded_string padded(reply);
    return bench::RunPaired(
        rounds,
        [&] {
            return bench::TimeOnce([&] {
                TUsers list;
                if (bench::ReadUsers(reply, list) != static_cast<std::size_t>(users))
                    throw std::runtime_error("wrong user count");
            });
        },
        [&] {
            return bench::TimeOnce([&] {
                simdjson::dom::element root;
                if (parser.parse(padded).get(root) != simdjson::SUCCESS)
                    throw std::runtime_error("simdjson refused the reply");
            });
        });
}

// The median of the even calls against that of the odd ones, the larger over the smaller.
bool ReportEvenOdd(const std::string& what, const std::vector<double>& calls, double goal) {
    std::vector<double> even, odd;
    for (std::size_t i = 0; i < calls.size(); ++i) (i % 2 ? odd : even).push_back(calls[i]);
    const double e = bench::Median(even), o = bench::Median(odd);
    const double ratio = std::max(e, o) / std::min(e, o);
    const bool met = ratio <= goal;
    std::printf("%-58s %10.3f ms vs %10.3f ms  ratio %5.2fx  goal <= %.2fx  %s\n", what.c_str(), e * 1e3, o * 1e3,
                ratio, goal, met ? "met" : "MISSED");
    return met;
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 15;
    simdjson::dom::parser parser;
    const bench::PairedResult small = FromMemory(10'000, rounds, parser);
    const bench::PairedResult large = FromMemory(100'000, rounds, parser);
    bool met = bench::ReportPaired("10,000 users from memory: parse, walk, free vs simdjson DOM", small, 1.6, "ms", 1e3);
    met &= bench::ReportPaired("100,000 users, the same", large, 1.6, "ms", 1e3);
    met &= ReportEvenOdd("10,000 users: even calls vs odd calls", small.subject, 1.1);
    met &= ReportEvenOdd("100,000 users: even calls vs odd calls", large.subject, 1.1);
    bench::PairedResult growth;
    growth.subject = large.subject;
    growth.yardstick = small.subject;
    met &= bench::ReportPaired("100,000 users vs 10,000 users, parse, walk, free", growth, 11, "ms", 1e3);

    constexpr int kUsers = 10'000;
    std::string reply = bench::UserListReply(kUsers);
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
            return bench::TimeOnce([&] {
                TUsers users;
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
    return met ? 0 : 1;
}
