// Reading a large user list: parse a ~5 MB reply of 10,000 user-like objects and walk every user,
// against a bare RapidJSON DOM parse of the same bytes. Goal: parse + walk at most 1.5x the bare
// parse (compare BM_ParseAndWalkUsers with BM_RapidJsonDomParse).

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <string>

#include "platform/json/Json.h"

namespace {

std::string UserListReply(int users) {
    std::string text = R"({"UserCollection": {"rows": [)";
    for (int i = 1; i <= users; ++i) {
        const std::string id = std::to_string(i);
        if (i > 1) text += ",";
        text += R"({"user_id":")" + id + R"(","name":"User number )" + id +
                R"(","gender":"0","photo_exists":"false","login_id":"login)" + id +
                R"(","last_modified":")" + id +
                R"(","start_datetime":"2001-01-01T00:00:00.00Z","expiry_datetime":"2030-12-31T23:59:00.00Z",)"
                R"( "security_level":"0","email":"user)" + id +
                R"(@example.com","department":"Operations","user_title":"Technician","phone":"+34 600 000 )" + id +
                R"(","user_group_id": {"id":"1","name":"All Users"}, "disabled":"false","expired":"false",)"
                R"( "card_count":"1",)"
                R"( "cards": [{"id":")" + id + R"(","card_id":"10)" + id +
                R"(","status": 1, "is_blocked": false}]})";
    }
    text += R"(], "total":")" + std::to_string(users) + R"("},"Response": {"code":"0","message":"Success"}})";
    return text;
}

const std::string& Reply() {
    static const std::string reply = UserListReply(10'000);
    return reply;
}

void BM_RapidJsonDomParse(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) state.SkipWithError("parse error");
        state.counters["reply_bytes"] = static_cast<double>(text.size());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseOnly(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        TJSONDocument document = TJSONDocument::Parse(text);
        benchmark::DoNotOptimize(document.Root());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// Walks as the user list call does: every member of every user in order, their texts, the
// integer and Boolean conversions, the nested group and the cards.
void BM_ParseAndWalkUsers(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        TJSONDocument document = TJSONDocument::Parse(text);
        std::size_t textBytes = 0;
        std::int64_t sum = 0;
        const TJSONValue* total = document.Root().FindPath("UserCollection.total");
        sum += total->AsInteger();
        for (const TJSONValue& user : document.Root().FindPath("UserCollection.rows")->Elements()) {
            for (const TJSONPair& pair : user.Pairs()) {
                const std::string_view key = pair.Key();
                const TJSONValue& value = pair.Value();
                if (key == "last_modified" || key == "card_count") {
                    sum += value.AsInteger();
                } else if (key == "disabled" || key == "expired") {
                    sum += value.AsBoolean() ? 1 : 0;
                } else if (key == "user_group_id") {
                    textBytes += value.FindPath("name")->Text().size();
                } else if (key == "cards") {
                    for (const TJSONValue& card : value.Elements()) textBytes += card.Find("card_id")->Text().size();
                } else {
                    textBytes += value.Text().size();
                }
            }
        }
        benchmark::DoNotOptimize(textBytes);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_CompactOutput(benchmark::State& state) {
    const TJSONDocument document = TJSONDocument::Parse(Reply());
    for (auto _ : state) {
        std::string out = document.Root().ToJSON();
        benchmark::DoNotOptimize(out);
    }
}

}  // namespace

BENCHMARK(BM_RapidJsonDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndWalkUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactOutput)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
