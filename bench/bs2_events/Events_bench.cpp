// getEvents over loopback walking a 3,000-event reply into TMarcatge records, against a bare
// RapidJSON DOM parse of the same text. The two sides run alternately, round after round, in one
// run, so that machine load falls on both alike; the medians give the ratio. Goal: at most 1.5x.
// Also shown: the same reply fetched and parsed but not walked, the parse and walk without the
// transfer, the client's parse alone and the walk alone.

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bs2_api/TDM_BS2API.h"
#include "platform/json/Json.h"
#include "tests/fixtures/bs2_server/TestServer.h"

namespace {

constexpr int kEvents = 3000;
// An odd count gives the median a true middle sample: index 30, with 30 samples on either side.
constexpr int kRounds = 61;
constexpr double kGoal = 1.5;

using Clock = std::chrono::steady_clock;

// Events shaped as a BioStar 2 server sends them.
std::string EventReply(int events) {
    std::string text = R"({"EventCollection": {"rows": [)";
    for (int i = 1; i <= events; ++i) {
        const std::string id = std::to_string(i);
        // User ids cycle through 1 to 250, so users repeat across the reply: event 249 gets user
        // 250 and event 250 gets user 1.
        const std::string user = std::to_string(i % 250 + 1);
        // The offset of 10 keeps the seconds between 10 and 59, two digits without padding and
        // valid in a timestamp.
        const std::string second = std::to_string(10 + i % 50);
        if (i > 1) text += ",";
        text += R"({"id":")" + id + R"(","server_datetime":"2024-07-01T10:00:)" + second +
                R"(.00Z","datetime":"2024-07-01T10:00:)" + second + R"(.00Z","index":")" + id +
                R"(","user_id":{"user_id":")" + user + R"(","name":"User number )" + user +
                R"(","photo_exists":"false"},"user_group_id":{"id":"1","name":"All Users"},)"
                R"("device_id":{"id":"541","name":"Main entrance"},"event_type_id":{"code":"4865"},)"
                R"("is_dst":"1","timezone":{"half":"0","hour":"1","negative":"0"},)"
                R"("user_update_by_device":"false","hint":"10000000)" + id + R"(","tna_key":"0"})";
    }
    text += R"(], "total":)" + std::to_string(events) + R"(},"Response": {"code":"0","message":"Success"}})";
    return text;
}

// Sorts its own copy, so the caller's samples keep their round order. The list must not be empty;
// with an even count the upper of the two middle values is returned.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times one call on a clock that never runs backwards. Whatever the callable creates locally is
// also destroyed inside run(), so freeing records and documents counts towards the time.
template <typename F>
double MillisecondsOf(F&& run) {
    const Clock::time_point start = Clock::now();
    run();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const std::string reply = EventReply(kEvents);

    TBS2TestServer server;
    server.Reply("POST", "/api/login", {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0"}})", {}});
    server.Reply("POST", "/api/events/search", {200, {}, reply, {}});
    // The same reply for a call that only parses it and reads its status.
    server.Reply("GET", "/api/event_types", {200, {}, reply, {}});
    TDM_BS2API api;
    TResponse response;
    // Logs in once, ahead of the warm-up and the rounds, so the login is in none of the timings.
    api.Login(response, server.BaseURL(), "admin", "secret");

    // Each walking lambda overwrites this, so the check after the rounds sees the count from the
    // last walk.
    std::size_t walked = 0;
    const auto getEvents = [&] {
        TMarcatges events;
        api.getEvents(response, events, "2024-07-01T00:00:00.000Z", "541", R"("4865")", kEvents);
        walked = events.size();
    };
    const auto fetchOnly = [&] { api.getEventTypes(response); };
    // A fresh document per call makes the yardstick pay for allocating and freeing its tree, as
    // the client's side does. Parsing from a const buffer leaves the reply intact for the next
    // round, and a parse error aborts so that a failed parse can't pass for a fast one.
    const auto bareParse = [&] {
        rapidjson::Document document;
        document.Parse(reply.data(), reply.size());
        if (document.HasParseError()) std::abort();
    };
    const auto parseOnly = [&] {
        const TJSONDocument document = TJSONDocument::Parse(reply);
        if (!document.Root().IsObject()) std::abort();
    };
    // Parsed once outside the timings so that walkOnly measures only the walk. walkOnly holds a
    // reference to it, so it must outlive the rounds.
    const TJSONDocument parsedOnce = TJSONDocument::Parse(reply);
    const auto walkOnly = [&] {
        TMarcatges events;
        // EventReply writes this path into every reply, which is why the result of FindPath is
        // dereferenced without a null check.
        for (const TJSONValue& row : parsedOnce.Root().FindPath("EventCollection.rows")->Elements()) {
            // The record is put in the list first and loaded in place, so the list already owns it
            // while Load runs.
            events.push_back(std::make_unique<TMarcatge>());
            events.back()->Load(row);
        }
        walked = events.size();
    };
    const auto parseAndWalk = [&] {
        const TJSONDocument document = TJSONDocument::Parse(reply);
        TMarcatges events;
        for (const TJSONValue& row : document.Root().FindPath("EventCollection.rows")->Elements()) {
            events.push_back(std::make_unique<TMarcatge>());
            events.back()->Load(row);
        }
        walked = events.size();
    };

    // Warm-up: connections, caches, allocator.
    for (int i = 0; i < 3; ++i) {
        getEvents();
        bareParse();
        parseAndWalk();
        parseOnly();
        walkOnly();
        fetchOnly();
    }
    std::vector<double> call, bare, inProcess, parsed, walks, fetched;
    // Every side adds one sample per round, so the six lists end with kRounds entries each and
    // their medians cover the same stretch of machine load.
    for (int round = 0; round < kRounds; ++round) {
        call.push_back(MillisecondsOf(getEvents));
        bare.push_back(MillisecondsOf(bareParse));
        inProcess.push_back(MillisecondsOf(parseAndWalk));
        parsed.push_back(MillisecondsOf(parseOnly));
        walks.push_back(MillisecondsOf(walkOnly));
        fetched.push_back(MillisecondsOf(fetchOnly));
    }
    // A wrong count ends the run with exit code 1 before any figure is printed, so no ratio is
    // reported for an incomplete walk.
    if (walked != static_cast<std::size_t>(kEvents)) {
        std::fprintf(stderr, "walked %zu events, expected %d\n", walked, kEvents);
        return 1;
    }

    const double callMs = Median(call);
    const double bareMs = Median(bare);
    const double inProcessMs = Median(inProcess);
    std::printf("reply: %d events, %zu bytes; medians of %d alternating rounds\n", kEvents, reply.size(), kRounds);
    std::printf("  getEvents over loopback, walked:  %8.3f ms\n", callMs);
    std::printf("  the same reply fetched, not walked: %6.3f ms\n", Median(fetched));
    std::printf("  parse and walk alone:             %8.3f ms\n", inProcessMs);
    std::printf("  the client's parse alone:         %8.3f ms\n", Median(parsed));
    std::printf("  the walk alone:                   %8.3f ms\n", Median(walks));
    std::printf("  bare RapidJSON DOM parse:         %8.3f ms\n", bareMs);
    // The verdict uses the unrounded ratio: 1.504 prints as 1.50x and still reads NOT MET. It only
    // changes the text, as the exit code stays 0 either way.
    std::printf("getEvents / bare parse: %.2fx (goal <= %.1fx) %s\n", callMs / bareMs, kGoal,
                callMs / bareMs <= kGoal ? "met" : "NOT MET");
    // Shown without a goal: leaving out the transfer tells how much of the ratio above comes from
    // the client's own parsing and loading.
    std::printf("parse and walk / bare parse: %.2fx\n", inProcessMs / bareMs);
    return 0;
}
