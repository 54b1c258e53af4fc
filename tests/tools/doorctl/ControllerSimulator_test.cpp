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

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <thread>

namespace {
// Sanitizer builds (GCC's __SANITIZE_ADDRESS__, Clang's __has_feature).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif
#else
constexpr bool kUnderSanitizers = false;
#endif


using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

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

TEST(ControllerSimulator, ASilentPeerIsCutAtItsDeadline) {
    LiveSimulator simulator({64 * 1024, std::chrono::milliseconds(100)});
    OpenPeer silent(simulator.Port(), BuildRelayCommand(1, 10));  // open until the report is in
    const std::vector<std::string> lines = simulator.Lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], EndsWith("relay 1 for 10 (x100 ms); cut 100 ms after it was accepted"));
}

// A byte now and then buys no time: the deadline counts from the accept.
TEST(ControllerSimulator, ATricklingPeerIsCutAtItsDeadline) {
    LiveSimulator simulator({64 * 1024, std::chrono::milliseconds(300)});
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(simulator.Port())});
    const std::string command = BuildRelayCommand(1, 10);
    // At most the whole command, a byte every 50 ms (5 s): stops once the simulator reported it.
    for (std::size_t i = 0; i < command.size() && simulator.Lines(0).empty(); ++i) {
        boost::system::error_code ec;
        boost::asio::write(socket, boost::asio::buffer(command.data() + i, 1), ec);
        if (ec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::vector<std::string> lines = simulator.Lines(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], EndsWith("; cut 300 ms after it was accepted"));
    EXPECT_THAT(lines[0], HasSubstr("not a relay command"));
}

// Connections beyond the limit are closed at once, each reported; those served go on.
TEST(ControllerSimulator, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    TControllerSimulator::TLimits limits;
    limits.maxOpen = 2;
    LiveSimulator simulator(limits);
    boost::asio::io_context io;
    const boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"),
                                            static_cast<unsigned short>(simulator.Port()));
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        held.back()->connect(at);
        boost::asio::write(*held.back(), boost::asio::buffer(std::string("held")));
    }
    for (int extra = 0; extra < 2; ++extra) {
        boost::asio::ip::tcp::socket socket(io);
        socket.connect(at);
        // The simulator closes it without reading: the end of stream (or a reset) comes back.
        char byte = 0;
        boost::system::error_code ec;
        socket.read_some(boost::asio::buffer(&byte, 1), ec);
        EXPECT_TRUE(ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset) << ec.message();
    }
    std::vector<std::string> lines = simulator.Lines(2);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_THAT(line, EndsWith("closed at once: 2 connections are open already"));
    held.clear();
    lines = simulator.Lines(4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[2], EndsWith("not a relay command (4 bytes): \"held\""));
    EXPECT_THAT(lines[3], EndsWith("not a relay command (4 bytes): \"held\""));
}

#ifndef _WIN32
// Out of descriptors, with a lowered RLIMIT_NOFILE in a child: accepting pauses instead of
// spinning, that is said once, and once descriptors are free again connections are served.
TEST(ControllerSimulator, RunningOutOfDescriptorsBacksOffAndSaysSoOnce) {
    if (kUnderSanitizers)
        GTEST_SKIP() << "the sanitizers' own checks need descriptors (a pipe to probe memory), which "
                        "a process out of them can't make";
    int lines[2];
    ASSERT_EQ(pipe(lines), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(lines[0]);
        const auto say = [out = lines[1]](const std::string& line) {
            const std::string text = line + "\n";
            if (write(out, text.data(), text.size()) < 0) _exit(3);
        };
        try {
            TControllerSimulator simulator("127.0.0.1", 0, say);
            say("port " + std::to_string(simulator.Port()));
            // Room for what is open now and a handful of connections.
            const int highest = dup(0);
            if (highest < 0) _exit(4);
            close(highest);
            const rlimit low{static_cast<rlim_t>(highest + 6), static_cast<rlim_t>(highest + 6)};
            if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(5);
            simulator.Run(true);
        } catch (...) {
            _exit(6);
        }
        _exit(0);
    }
    close(lines[1]);
    // The child's next line; "(end)" when it ended, or said nothing for 10 s.
    std::string pending;
    const auto nextLine = [in = lines[0], &pending]() -> std::string {
        for (;;) {
            if (const std::size_t end = pending.find('\n'); end != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            pollfd ready{in, POLLIN, 0};
            char buffer[1024];
            if (poll(&ready, 1, 10000) != 1) return "(end)";
            const ssize_t n = read(in, buffer, sizeof buffer);
            if (n <= 0) return "(end)";
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    };
    const std::string first = nextLine();
    ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
    const auto port = static_cast<unsigned short>(std::stoi(first.substr(5)));

    boost::asio::io_context io;
    const boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
    std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
        held.back()->connect(at);  // the kernel completes it, accepted or not
    }
    const std::string shortage = nextLine();
    EXPECT_THAT(shortage, HasSubstr("can't accept connections: "));
    EXPECT_THAT(shortage, HasSubstr("trying again every 200 ms"));
    // A while in the shortage: a loop that spun would fill a core meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    held.clear();  // the served ones end; the rest of the backlog is taken in
    SendRaw(port, BuildRelayCommand(2, 50));
    std::vector<std::string> after;
    for (std::string line = nextLine(); line != "(end)"; line = nextLine()) {
        after.push_back(line);
        if (line.find("relay 2 for 50 (x100 ms)") != std::string::npos) break;
    }
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    close(lines[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_FALSE(after.empty());
    EXPECT_THAT(after.back(), HasSubstr("relay 2 for 50 (x100 ms)"));
    int again = 0;
    for (const std::string& line : after) {
        EXPECT_THAT(line, Not(HasSubstr("can't accept"))) << "said more than once";
        if (line.find("accepting connections again") != std::string::npos) ++again;
    }
    EXPECT_EQ(again, 1);
    // CPU time, not wall time: a busy machine makes it smaller, never larger.
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    EXPECT_LT(cpu, 0.75) << "the child spun through the shortage";
}
#endif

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
