// The stand-in door controller: what it makes of a connection's bytes, and a live listener on
// loopback fed by the door opener's own TCP client and by raw sockets.

#include "door_opener/core/RelayCommand.h"
#include "platform/tcp/TcpClient.h"
#include "tools/doorctl/ControllerSimulator.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

struct DescribeCase {
    const char* label;
    std::string bytes;
    std::string expected;
};

class DescribeControllerInputTest : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeControllerInputTest, Describes) {
    EXPECT_EQ(DescribeControllerInput(GetParam().bytes), GetParam().expected);
}

const std::string kHead =
    "{\"msgType\": \"ins_inout_relay_operate\", \"msgArg\": {\"sPosition\":\"main\",\"ucRelayNum\":";

INSTANTIATE_TEST_SUITE_P(
    Table, DescribeControllerInputTest,
    ::testing::Values(
        DescribeCase{"relay_1_for_10", BuildRelayCommand(1, 10), "relay 1 for 10 (x100 ms)"},
        DescribeCase{"relay_2_for_0", BuildRelayCommand(2, 0), "relay 2 for 0 (x100 ms)"},
        DescribeCase{"negative_values", BuildRelayCommand(-1, -10), "relay -1 for -10 (x100 ms)"},
        DescribeCase{"nothing", "", "connection closed without data"},
        DescribeCase{"line_end_after", BuildRelayCommand(1, 10) + "\n",
                     "not a relay command (101 bytes): \""
                         "{\\\"msgType\\\": \\\"ins_inout_relay_operate\\\", \\\"msgArg\\\": "
                         "{\\\"sPosition\\\":\\\"main\\\",\\\"ucRelayNum\\\":1,\\\"ucTime_ds\\\":10}}\\n\""},
        DescribeCase{"leading_zero", kHead + "01,\"ucTime_ds\":10}}",
                     "not a relay command (101 bytes): \"{\\\"msgType\\\": \\\"ins_inout_relay_operate\\\", "
                     "\\\"msgArg\\\": {\\\"sPosition\\\":\\\"main\\\",\\\"ucRelayNum\\\":01,\\\"ucTime_ds\\\":10}}\""},
        DescribeCase{"binary", std::string("\x00\x01\xFF\t\r\\", 6),
                     "not a relay command (6 bytes): \"\\x00\\x01\\xFF\\t\\r\\\\\""},
        DescribeCase{"truncated", BuildRelayCommand(1, 10).substr(0, 99),
                     "not a relay command (99 bytes): \"{\\\"msgType\\\": \\\"ins_inout_relay_operate\\\", "
                     "\\\"msgArg\\\": {\\\"sPosition\\\":\\\"main\\\",\\\"ucRelayNum\\\":1,\\\"ucTime_ds\\\":10}\""}),
    [](const auto& test) { return std::string(test.param.label); });

// A simulator serving on its own thread, collecting the lines it reports.
class LiveSimulator {
public:
    explicit LiveSimulator(TControllerSimulator::TLimits limits = {})
        : FSimulator("127.0.0.1", 0, [this](const std::string& line) { Add(line); }, limits),
          FThread([this] { FSimulator.Run(false); }) {}
    ~LiveSimulator() {
        FSimulator.Stop();
        FThread.join();
    }

    int Port() const { return FSimulator.Port(); }

    // Waits (at most 10 s) until `count` lines have arrived.
    std::vector<std::string> Lines(std::size_t count) {
        std::unique_lock lock(FMutex);
        FArrived.wait_for(lock, std::chrono::seconds(10), [&] { return FLines.size() >= count; });
        return FLines;
    }

private:
    void Add(const std::string& line) {
        std::lock_guard lock(FMutex);
        FLines.push_back(line);
        FArrived.notify_all();
    }

    std::mutex FMutex;
    std::condition_variable FArrived;
    std::vector<std::string> FLines;
    TControllerSimulator FSimulator;
    std::thread FThread;
};

// A peer that has sent `bytes` and keeps its connection open until it goes out of scope.
class OpenPeer {
public:
    OpenPeer(int port, const std::string& bytes) : FSocket(FContext) {
        FSocket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
        boost::asio::write(FSocket, boost::asio::buffer(bytes));
    }

private:
    boost::asio::io_context FContext;
    boost::asio::ip::tcp::socket FSocket;
};

// A peer that sends `bytes` and closes.
void SendRaw(int port, const std::string& bytes) { OpenPeer closing(port, bytes); }

TEST(ControllerSimulator, ReportsACommandFromTheDoorOpenersClientWithTimeAndPeer) {
    LiveSimulator simulator;
    TTcpClient client;
    client.SetRemoteHost("127.0.0.1");
    client.SetRemotePort(simulator.Port());
    client.SetTimeout(3);
    client.Connect();
    client.SendText(BuildRelayCommand(1, 10));
    client.Disconnect();

    const std::vector<std::string> lines = simulator.Lines(1);
    ASSERT_EQ(lines.size(), 1u);
    // std::regex: GoogleTest's own regular expressions are POSIX's only off Windows.
    const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"
                          "(Z|[+-][0-9]{2}:[0-9]{2}) 127\\.0\\.0\\.1:[0-9]+ relay 1 for 10 \\(x100 ms\\)");
    EXPECT_TRUE(std::regex_match(lines[0], line)) << lines[0];
}

TEST(ControllerSimulator, EachConnectionIsReportedOnItsOwn) {
    LiveSimulator simulator;
    SendRaw(simulator.Port(), BuildRelayCommand(2, 50));
    SendRaw(simulator.Port(), "hello");
    const std::vector<std::string> lines = simulator.Lines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0] + "\n" + lines[1], HasSubstr("relay 2 for 50 (x100 ms)"));
    EXPECT_THAT(lines[0] + "\n" + lines[1], HasSubstr("not a relay command (5 bytes): \"hello\""));
}

TEST(ControllerSimulator, ASilentPeerIsCutAfterTheIdleLimit) {
    LiveSimulator simulator({64 * 1024, std::chrono::milliseconds(100)});
    OpenPeer silent(simulator.Port(), BuildRelayCommand(1, 10));  // open until the report is in
    const std::vector<std::string> lines = simulator.Lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], EndsWith("relay 1 for 10 (x100 ms); cut after 100 ms of silence"));
}

TEST(ControllerSimulator, AFloodIsCutAtTheByteLimit) {
    LiveSimulator simulator({16, std::chrono::seconds(5)});
    OpenPeer flood(simulator.Port(), std::string(1000, 'a'));  // open until the report is in
    const std::vector<std::string> lines = simulator.Lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], EndsWith("not a relay command (16 bytes): \"aaaaaaaaaaaaaaaa\"; cut at 16 bytes"));
}

TEST(ControllerSimulator, RefusesWhatItCantListenOn) {
    const auto noReport = [](const std::string&) {};
    EXPECT_THROW(TControllerSimulator("localhost", 0, noReport), std::exception);
    EXPECT_THROW(TControllerSimulator("127.0.0.1", 70000, noReport), std::exception);
    TControllerSimulator first("127.0.0.1", 0, noReport);
    EXPECT_THROW(TControllerSimulator("127.0.0.1", first.Port(), noReport), std::exception);
}

}  // namespace
