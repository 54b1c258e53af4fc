// getUsersList over loopback: a 10,000-user reply from the test server fetched, parsed and walked
// into TUsers, against the bare parse of the same bytes. Compare BM_GetUsersListByGroup with
// BM_BareRapidJsonParse (and BM_JsonDocumentParse, the tree the client keeps);
// BM_GetUsersNoWalk shows what the transfer and parse cost without the walk.

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <string>

#include "bs2_api/TDM_BS2API.h"
#include "platform/json/Json.h"
#include "tests/fixtures/bs2_server/TestServer.h"

namespace {

std::string UserListReply(int users) {
    std::string text = R"({"UserCollection": {"total": ")" + std::to_string(users) + R"(", "rows": [)";
    for (int i = 1; i <= users; ++i) {
        const std::string id = std::to_string(i);
        if (i > 1) text += ",";
        text += R"({"user_id":")" + id + R"(","name":"User number )" + id +
                R"(","gender":"0","photo_exists":"false","pin_exists":"false","password_exists":"false",)"
                R"("login_id":"login)" + id + R"(","last_modified":")" + id +
                R"(","start_datetime":"2001-01-01T00:00:00.00Z","expiry_datetime":"2030-12-31T23:59:00.00Z",)"
                R"("security_level":"0","email":"user)" + id +
                R"(@example.com","department":"Operations","user_title":"Technician","phone":"+34 600 000 )" + id +
                R"(","user_group_id": {"id":"1","name":"All Users"},"disabled":"false","expired":"false",)"
                R"("card_count":"1","face_count":"0","fingerprint_template_count":"2",)"
                R"("user_custom_fields":[{"item":"Blue","custom_field":{"id":"1","name":"Colour"}}],)"
                R"("cards":[{"id":")" + id + R"(","card_id":"10)" + id +
                R"(","display_card_id":"10)" + id + R"(","status":"1","is_blocked":"false"}]})";
    }
    text += R"(]},"Response": {"code":"0","message":"Success"}})";
    return text;
}

const std::string& Reply() {
    static const std::string reply = UserListReply(10'000);
    return reply;
}

// One server and one logged-in client for the whole run.
struct LoggedIn {
    LoggedIn() {
        server.Reply("POST", "/api/login", {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0"}})", {}});
        server.Reply("GET", "/api/users?limit=0&group_id=1", {200, {}, Reply(), {}});
        TResponse response;
        api.Login(response, server.BaseURL(), "admin", "secret");
    }
    TBS2TestServer server;
    TDM_BS2API api;
};

LoggedIn& Client() {
    static LoggedIn client;
    return client;
}

void BM_BareRapidJsonParse(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse error");
        benchmark::DoNotOptimize(document);
    }
    state.counters["reply_bytes"] = static_cast<double>(text.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_JsonDocumentParse(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        TJSONDocument document = TJSONDocument::Parse(text);
        benchmark::DoNotOptimize(document.Root());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_GetUsersNoWalk(benchmark::State& state) {
    LoggedIn& client = Client();
    TResponse response;
    for (auto _ : state) {
        const TJSONObject& reply = client.api.getUsers(response, 1, "");
        benchmark::DoNotOptimize(&reply);
    }
    if (!response.ok) state.SkipWithError("refused");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Reply().size()));
}

void BM_GetUsersListByGroup(benchmark::State& state) {
    LoggedIn& client = Client();
    TResponse response;
    std::size_t users = 0;
    for (auto _ : state) {
        TUsers usrs;
        client.api.getUsersList(response, usrs, 1, "");
        users = usrs.user.size();
        benchmark::DoNotOptimize(usrs.user.data());
    }
    if (users != 10'000) state.SkipWithError("wrong user count");
    state.counters["users"] = static_cast<double>(users);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Reply().size()));
}

BENCHMARK(BM_BareRapidJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDocumentParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetUsersNoWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GetUsersListByGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
