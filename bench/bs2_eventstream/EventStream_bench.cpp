// Event stream costs on loopback: how long 1,000 small event messages queued at once take from a
// local WebSocket server through TDM_BS2API's data handler to a callback, and how long one message
// takes from the server's send to the callback (median of 1,000 sent one at a time). The
// yardstick is the plainest reader there is: Beast's blocking read on a thread of its own and a
// plain RapidJSON parse of each message, with no client, handler or thread hand-over. The two
// sides alternate, each round starting with the other one; the figures are the medians of the
// per-round ratios.
//
// Goals: the client costs at most 1.2x the bare reader for the 1,000 messages, and its median
// latency is at most 1.2x the bare reader's.
//
// bs2_eventstream_bench [rounds]   (default 15)

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/PairedRuns.h"
#include "bs2_api/TDM_BS2API.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/fixtures/ws_server/WSTestServer.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Messages = 1000;

std::string EventMessage(int i) {
    return R"({"Event":{"id":")" + std::to_string(i) +
           R"(","datetime":"2026-12-20T07:00:00.000Z","event_type_id":{"code":"4865"},"door_id":{"id":"1"},"index":)" +
           std::to_string(i) + "}}";
}

int IndexOf(const TJSONDocument& document) {
    const TJSONValue* index = document.Root().FindPath("Event.index");
    return index ? index->AsInteger() : -1;
}

void WaitUntil(const std::atomic<int>& counter, int value) {
    const auto limit = Clock::now() + std::chrono::seconds(30);
    while (counter.load() < value && Clock::now() < limit) std::this_thread::yield();
}


struct TResult {
    double seconds = 0;  // the 1,000 messages queued at once, to the last callback
    double medianMicros = 0;
    double worstMicros = 0;
};

// Our client: EventsActivate against the servers, messages to a callback on the reader thread.
class TClientSide {
public:
    TClientSide(TBS2TestServer& rest, TWSTestServer& ws) : FWs(ws) {
        TResponse response;
        FApi.Login(response, rest.BaseURL(), "admin", "secret");
        FApi.EventsActivate(false, "127.0.0.1", std::to_string(ws.Port()), [this](std::unique_ptr<TJSONDocument> jv) {
            const int index = jv ? IndexOf(*jv) : -1;
            if (index >= 0 && index < Messages) FArrived[static_cast<std::size_t>(index)] = Clock::now();
            ++FCount;
        });
    }
    TResult Run() { return Measure(FWs, FCount, FArrived); }
    static TResult Measure(TWSTestServer& ws, std::atomic<int>& count, std::vector<Clock::time_point>& arrived);

private:
    TWSTestServer& FWs;
    TDM_BS2API FApi;
    std::atomic<int> FCount{0};
    std::vector<Clock::time_point> FArrived = std::vector<Clock::time_point>(Messages);
};

// The yardstick: a bare Beast client reading with blocking reads on a thread of its own, each
// message parsed by RapidJSON as it comes.
class TBareSide {
public:
    explicit TBareSide(TWSTestServer& ws) : FWs(ws) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), ws.Port());
        FStream.next_layer().connect(endpoint);
        FStream.next_layer().set_option(asio::ip::tcp::no_delay(true));
        FStream.handshake("127.0.0.1:" + std::to_string(ws.Port()), "/wsapi");
        FReader = std::thread([this] { Read(); });
    }
    ~TBareSide() {
        FWs.Close(1000);
        FReader.join();
    }
    TResult Run() { return TClientSide::Measure(FWs, FCount, FArrived); }

private:
    void Read() {
        boost::beast::flat_buffer buffer;
        for (;;) {
            boost::system::error_code error;
            FStream.read(buffer, error);
            if (error) return;
            const auto data = buffer.cdata();
            rapidjson::Document document;
            document.Parse(static_cast<const char*>(data.data()), data.size());
            int index = -1;
            if (!document.HasParseError() && document.IsObject()) {
                const auto event = document.FindMember("Event");
                if (event != document.MemberEnd() && event->value.IsObject()) {
                    const auto member = event->value.FindMember("index");
                    if (member != event->value.MemberEnd() && member->value.IsInt()) index = member->value.GetInt();
                }
            }
            if (index >= 0 && index < Messages) FArrived[static_cast<std::size_t>(index)] = Clock::now();
            buffer.consume(buffer.size());
            ++FCount;
        }
    }

    TWSTestServer& FWs;
    asio::io_context FIo;
    websocket::stream<asio::ip::tcp::socket> FStream{FIo};
    std::thread FReader;
    std::atomic<int> FCount{0};
    std::vector<Clock::time_point> FArrived = std::vector<Clock::time_point>(Messages);
};

TResult TClientSide::Measure(TWSTestServer& ws, std::atomic<int>& count, std::vector<Clock::time_point>& arrived) {
    TResult result;
    // Throughput: 1,000 messages queued at once, until the last reached the callback.
    const int before = count.load();
    const auto start = Clock::now();
    for (int i = 0; i < Messages; ++i) ws.SendText(EventMessage(i));
    WaitUntil(count, before + Messages);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();

    // Latency: one message at a time, stamped on the server's thread just before its write.
    auto sent = std::make_shared<std::vector<Clock::time_point>>(Messages);
    std::vector<double> micros;
    for (int i = 0; i < Messages; ++i) {
        const int target = count.load() + 1;
        ws.SendMade([sent, i] {
            (*sent)[static_cast<std::size_t>(i)] = Clock::now();
            return EventMessage(i);
        });
        WaitUntil(count, target);
        micros.push_back(std::chrono::duration<double, std::micro>(arrived[static_cast<std::size_t>(i)] -
                                                                    (*sent)[static_cast<std::size_t>(i)])
                             .count());
    }
    result.medianMicros = bench::Median(micros);
    result.worstMicros = *std::max_element(micros.begin(), micros.end());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(15, argc > 1 ? std::atoi(argv[1]) : 15);
    TBS2TestServer rest;
    rest.Reply("POST", "/api/login", {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0"}})", {}});
    rest.Reply("POST", "/api/events/start", {200, {}, "{}", {}});
    rest.Reply("POST", "/api/events/stop", {200, {}, "{}", {}});

    std::vector<double> ourLatency, bareLatency, ourWorst, bareWorst;
    const auto client = [&] {
        TWSTestServer ws;
        TClientSide ours(rest, ws);
        const TResult r = ours.Run();
        ourLatency.push_back(r.medianMicros);
        ourWorst.push_back(r.worstMicros);
        return r.seconds;
    };
    const auto bare = [&] {
        TWSTestServer ws;
        TBareSide reader(ws);
        const TResult r = reader.Run();
        bareLatency.push_back(r.medianMicros);
        bareWorst.push_back(r.worstMicros);
        return r.seconds;
    };
    const bench::PairedResult cost = bench::RunPaired(rounds, client, bare);
    bench::PairedResult latency;
    latency.subject = ourLatency;
    latency.yardstick = bareLatency;
    std::printf("%d small event messages a round, %d rounds, the sides alternating\n", Messages, rounds);
    bool met = bench::ReportPaired("1,000 messages queued: client vs bare Beast + RapidJSON", cost, 1.2, "ms", 1e3);
    met &= bench::ReportPaired("send to callback, median: client vs bare", latency, 1.2, "us", 1.0);
    std::printf("latency worst (worst round) client %9.1f us   bare %9.1f us\n",
                *std::max_element(ourWorst.begin(), ourWorst.end()), *std::max_element(bareWorst.begin(), bareWorst.end()));
    return met ? 0 : 1;
}
