// Door press costs on loopback: connect and deliver the 100-byte command, the graceful close, and
// how fast hosts that can never work are answered.

#include "platform/base/Exception.h"
#include "platform/tcp/TcpClient.h"
#include "tests/platform/tcp/LoopbackPeer.h"

#include <benchmark/benchmark.h>
#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>

#include <array>
#include <chrono>
#include <string>

namespace {

const std::string RelayCommand =
    "{\"msgType\": \"ins_inout_relay_operate\", \"msgArg\": {\"sPosition\":\"main\",\"ucRelayNum\":1,\"ucTime_ds\":10}}";

using Clock = std::chrono::steady_clock;

// Connect, send the command and have the controller read all 100 bytes (timed); then the
// graceful close, timed separately.
void BM_ConnectAndDeliverCommand(benchmark::State& state) {
    TLoopbackListener door("127.77.90.1", 0, 128);
    TTcpClient client;
    client.SetTimeout(3);
    client.SetRemoteHost(door.Address());
    client.SetRemotePort(door.Port());
    std::array<char, 100> received;
    double closeSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        client.Connect();
        auto peer = door.Accept();
        client.SendText(RelayCommand);
        boost::asio::read(peer->Socket(), boost::asio::buffer(received));
        const auto delivered = Clock::now();
        // A controller that ends its side once it has the command: the close then needn't give
        // it time to reset.
        peer->Socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send);
        client.Disconnect();
        closeSeconds += std::chrono::duration<double>(Clock::now() - delivered).count();
        state.SetIterationTime(std::chrono::duration<double>(delivered - start).count());
        peer->ReadToEnd();
    }
    state.counters["disconnect_us"] = benchmark::Counter(closeSeconds * 1e6 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ConnectAndDeliverCommand)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RefusedConnect(benchmark::State& state) {
    TTcpClient client;
    client.SetTimeout(3);
    client.SetRemoteHost("127.77.90.2");
    client.SetRemotePort(UnusedPort("127.77.90.2"));
    for (auto _ : state) {
        try {
            client.Connect();
        } catch (const Exception&) {
        }
    }
}
BENCHMARK(BM_RefusedConnect)->Unit(benchmark::kMicrosecond);

void BM_TenThousandCharacterHostRefused(benchmark::State& state) {
    TTcpClient client;
    client.SetTimeout(3);
    client.SetRemoteHost(std::string(10000, 'a'));
    client.SetRemotePort(65442);
    for (auto _ : state) {
        try {
            client.Connect();
        } catch (const Exception&) {
        }
    }
}
BENCHMARK(BM_TenThousandCharacterHostRefused)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
