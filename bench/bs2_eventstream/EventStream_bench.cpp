// Event stream costs on loopback: how many small event messages per second go from a local
// WebSocket server through TDM_BS2API's data handler to a callback, and how long one message
// takes from the server's send to the callback (median, worst). The yardstick is a bare Beast
// reader on the same server doing the same parse on its own thread, with no client, handler or
// thread hand-over; the two run alternately in one run.
//
// Goal: the client costs at most 1.5x the bare reader, for throughput and for median latency.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bs2_api/TDM_BS2API.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/fixtures/ws_server/WSTestServer.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Messages = 1000;
constexpr int Rounds = 7;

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

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct TResult {
    double perSecond = 0;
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

// The yardstick: a bare Beast client reading asynchronously on a thread of its own, parsing
// every message.
class TBareSide {
public:
    explicit TBareSide(TWSTestServer& ws) : FWs(ws) {
        asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), ws.Port());
        FStream.next_layer().connect(endpoint);
        FStream.next_layer().set_option(asio::ip::tcp::no_delay(true));
        FStream.handshake("127.0.0.1:" + std::to_string(ws.Port()), "/wsapi");
        FReader = std::thread([this] {
            StartRead();
            FIo.run();
        });
    }
    void StartRead() {
        FStream.async_read(FBuffer, [this](const boost::system::error_code& error, std::size_t) {
            if (error) return;
            const auto data = FBuffer.cdata();
            try {
                const TJSONDocument document =
                    TJSONDocument::Parse(std::string_view(static_cast<const char*>(data.data()), data.size()));
                const int index = IndexOf(document);
                if (index >= 0 && index < Messages) FArrived[static_cast<std::size_t>(index)] = Clock::now();
            } catch (...) {
            }
            FBuffer.consume(FBuffer.size());
            ++FCount;
            StartRead();
        });
    }
    ~TBareSide() {
        FWs.Close(1000);
        FReader.join();
    }
    TResult Run() { return TClientSide::Measure(FWs, FCount, FArrived); }

private:
    TWSTestServer& FWs;
    asio::io_context FIo;
    websocket::stream<asio::ip::tcp::socket> FStream{FIo};
    boost::beast::flat_buffer FBuffer;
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
    result.perSecond = Messages / std::chrono::duration<double>(Clock::now() - start).count();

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
    result.medianMicros = Median(micros);
    result.worstMicros = *std::max_element(micros.begin(), micros.end());
    return result;
}

}  // namespace

int main() {
    TBS2TestServer rest;
    rest.Reply("POST", "/api/login", {200, {{"bs-session-id", "S1"}}, R"({"Response":{"code":"0"}})", {}});
    rest.Reply("POST", "/api/events/start", {200, {}, "{}", {}});
    rest.Reply("POST", "/api/events/stop", {200, {}, "{}", {}});

    std::vector<double> ourRate, bareRate, ourMedian, bareMedian, ourWorst, bareWorst;
    for (int round = 0; round < Rounds; ++round) {
        {
            TWSTestServer ws;
            TClientSide ours(rest, ws);
            const TResult r = ours.Run();
            ourRate.push_back(r.perSecond);
            ourMedian.push_back(r.medianMicros);
            ourWorst.push_back(r.worstMicros);
        }
        {
            TWSTestServer ws;
            TBareSide bare(ws);
            const TResult r = bare.Run();
            bareRate.push_back(r.perSecond);
            bareMedian.push_back(r.medianMicros);
            bareWorst.push_back(r.worstMicros);
        }
    }
    const double rateRatio = Median(bareRate) / Median(ourRate);
    const double latencyRatio = Median(ourMedian) / Median(bareMedian);
    std::printf("%d small event messages, %d rounds alternating, medians of the rounds\n", Messages, Rounds);
    std::printf("throughput   client %9.0f msg/s   bare Beast %9.0f msg/s   cost ratio %.2fx (goal <= 1.5x)\n",
                Median(ourRate), Median(bareRate), rateRatio);
    std::printf("latency med  client %9.1f us      bare Beast %9.1f us      ratio %.2fx (goal <= 1.5x)\n",
                Median(ourMedian), Median(bareMedian), latencyRatio);
    std::printf("latency worst (worst round) client %9.1f us   bare Beast %9.1f us\n",
                *std::max_element(ourWorst.begin(), ourWorst.end()), *std::max_element(bareWorst.begin(), bareWorst.end()));
    return 0;
}
