#include "platform/tcp/TcpClient.h"

#include "platform/base/Exception.h"
#include "platform/tcp/HostLookup.h"
#include "tests/platform/tcp/LoopbackPeer.h"
#include "tests/support/OwnLoopbackAddress.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The relay command for relay 1 and opening time 10: what a door press sends.
const std::string RelayCommand =
    "{\"msgType\": \"ins_inout_relay_operate\", \"msgArg\": {\"sPosition\":\"main\",\"ucRelayNum\":1,\"ucTime_ds\":10}}";

// Counts the lookups that reach the seam; `answer` decides what each returns.
struct TLookupProbe {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    THostLookup Counting(THostLookup answer) const {
        return [calls = calls, answer](const std::string& host) {
            ++*calls;
            return answer(host);
        };
    }
};

// A lookup that doesn't return until Release(): a resolver stuck on an unreachable server.
struct TStuckLookup {
    struct TGate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
    };
    std::shared_ptr<TGate> gate = std::make_shared<TGate>();
    std::string answer;  // what it returns once released

    THostLookup Lookup() const {
        return [gate = gate, answer = answer](const std::string&) {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->open; });
            return std::vector<std::string>{answer};
        };
    }
    void Release() const {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
        gate->changed.notify_all();
    }
};

struct TEvent {
    std::string kind;
    int status;
    std::string description;
};

// A client with a short time-out whose events are recorded in order.
class TcpClientTest : public ::testing::Test {
protected:
    TcpClientTest() {
        client.SetTimeout(2);
        client.OnConnected = [this](int status, const std::string& description) {
            events.push_back({"connected", status, description});
            connectedInsideOnThread = client.Connected() && std::this_thread::get_id() == testThread;
        };
        client.OnDisconnected = [this](int status, const std::string& description) {
            events.push_back({"disconnected", status, description});
        };
    }

    // The message Connect fails with; fails the test when it succeeds.
    std::string ConnectError() {
        try {
            client.Connect();
        } catch (const Exception& e) {
            return e.Message();
        }
        ADD_FAILURE() << "Connect succeeded to " << client.RemoteHost();
        return {};
    }

    std::vector<std::string> EventKinds() const {
        std::vector<std::string> kinds;
        for (const auto& e : events)
            kinds.push_back(e.kind);
        return kinds;
    }

    const std::thread::id testThread = std::this_thread::get_id();
    std::vector<TEvent> events;
    bool connectedInsideOnThread = false;
    TTcpClient client;
};

using Kinds = std::vector<std::string>;

// Durations: a lower bound counts from a moment before the call, so it holds for sure; an upper
// bound only tells a wait bounded by its time-out from one that is not, with room for a loaded
// machine.
constexpr double kTimedOutWithin = 10.0;  // seconds, for a time-out of 1 s
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// --- The road of one press: connect, exact bytes, end of stream -----------------------------------

struct PeerCase {
    const char* name;
    const char* listenAddress;  // nullptr: a loopback address of this process's own
    unsigned short port;        // 0: ephemeral
    const char* remoteHost;     // what the door's IP field holds; nullptr: the listener's address
    bool needsLookup;         // numeric addresses must never reach the resolver
};

void PrintTo(const PeerCase& c, std::ostream* out) {
    *out << c.name;
}

class TcpClientPeerTest : public TcpClientTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(TcpClientPeerTest, DeliversExactBytesThenEndOfStream) {
    const PeerCase& c = GetParam();
    // The fixed door port on a shared address could be held by another run on this machine.
    const std::string listenAddress = c.listenAddress ? c.listenAddress : OwnLoopbackAddress(1);
    std::unique_ptr<TLoopbackListener> listener;
    try {
        listener = std::make_unique<TLoopbackListener>(listenAddress, c.port);
    } catch (const boost::system::system_error& e) {
        if (e.code() == boost::system::errc::address_not_available ||
            e.code() == boost::asio::error::address_family_not_supported)
            GTEST_SKIP() << listenAddress << " is not configured here";
        throw;
    }
    TLookupProbe probe;
    ScopedHostLookup lookup(probe.Counting(SystemHostLookup));  // only "localhost" resolves, from the hosts file

    client.SetRemoteHost(c.remoteHost ? c.remoteHost : listenAddress);
    client.SetRemotePort(listener->Port());
    client.Connect();
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(EventKinds(), Kinds{"connected"}) << "fired inside Connect";
    EXPECT_TRUE(connectedInsideOnThread) << "on the calling thread, with the state already connected";
    EXPECT_EQ(*probe.calls, c.needsLookup ? 1 : 0);

    auto peer = listener->Accept();
    ASSERT_TRUE(peer);
    const std::string utf8 = "Porta \xC3\xB1 \xE2\x82\xAC";  // sent as its UTF-8 bytes, unchanged
    client.SendText(RelayCommand);
    client.SendText(utf8);
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(EventKinds(), (Kinds{"connected", "disconnected"}));

    const TReceived received = peer->ReadToEnd();
    EXPECT_EQ(received.bytes, RelayCommand + utf8);
    EXPECT_EQ(RelayCommand.size(), 100u);
    EXPECT_TRUE(received.endOfStream);

    client.Disconnect();  // not connected: nothing happens, no second event
    EXPECT_EQ(events.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Peers, TcpClientPeerTest,
    ::testing::Values(PeerCase{"RealPortOwnAddress", nullptr, 65442, nullptr, false},
                      PeerCase{"EphemeralPort", "127.0.0.1", 0, "127.0.0.1", false},
                      PeerCase{"Ipv6", "::1", 0, "::1", false},
                      PeerCase{"Ipv6InBrackets", "::1", 0, "[::1]", false},
                      PeerCase{"LocalhostResolved", "127.0.0.1", 0, "localhost", true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Failures to connect ----------------------------------------------------------------------------

TEST_F(TcpClientTest, RefusedConnectionNamesThePeer) {
    const unsigned short port = UnusedPort("127.77.1.7");
    client.SetTimeout(30);
    client.SetRemoteHost("127.77.1.7");
    client.SetRemotePort(port);
    const auto start = Clock::now();
    EXPECT_EQ(ConnectError(), "Connection refused by 127.77.1.7:" + std::to_string(port));
    EXPECT_LT(SecondsSince(start), 15.0) << "a refusal answers at once, not after the time-out";
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(events.empty());
}

TEST_F(TcpClientTest, SilentControllerTimesOutAtAboutTheTimeout) {
    TLoopbackListener silent("127.77.1.8", 0, 0);
    silent.FillAcceptQueue();
    client.SetTimeout(1);
    client.SetRemoteHost("127.77.1.8");
    client.SetRemotePort(silent.Port());
    const auto start = Clock::now();
    EXPECT_EQ(ConnectError(), "Timed out connecting to 127.77.1.8:" + std::to_string(silent.Port()) + " after 1 s");
    const double took = SecondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, kTimedOutWithin);
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(events.empty());
}

TEST(TcpClientLookupBound, StuckLookupIsCutOffAtTheTimeoutAndItsLateAnswerDropped) {
    TLoopbackListener door("127.77.1.9");
    TStuckLookup stuck;
    stuck.answer = "127.77.1.9";
    ScopedHostLookup lookup(stuck.Lookup());
    int events = 0;
    std::string message;
    const auto start = Clock::now();
    {
        TTcpClient client;
        client.OnConnected = [&](int, const std::string&) { ++events; };
        client.OnDisconnected = [&](int, const std::string&) { ++events; };
        client.SetTimeout(1);
        client.SetRemoteHost("door.site.example");
        client.SetRemotePort(door.Port());
        try {
            client.Connect();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_FALSE(client.Connected());
    }  // neither Connect nor the destructor waits for the lookup
    const double took = SecondsSince(start);
    EXPECT_EQ(message, "Timed out connecting to door.site.example:" + std::to_string(door.Port()) +
                           " after 1 s (the name lookup did not finish)");
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, kTimedOutWithin);

    stuck.Release();  // the answer arrives with its client gone: nothing may use it
    EXPECT_EQ(door.Accept(300ms), nullptr);
    EXPECT_EQ(events, 0);
}

struct LookupCase {
    const char* name;
    std::vector<std::string> answer;  // empty with `error` set: the lookup raises
    const char* error;
    const char* expected;             // Connect's message; empty: connects to the listener
};

void PrintTo(const LookupCase& c, std::ostream* out) {
    *out << c.name;
}

class TcpClientLookupTest : public TcpClientTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(TcpClientLookupTest, NamesGoThroughTheLookup) {
    const LookupCase& c = GetParam();
    TLoopbackListener door("127.77.2.1");
    ScopedHostLookup lookup([c](const std::string&) -> std::vector<std::string> {
        if (c.error[0])
            throw Exception(c.error);
        return c.answer;
    });
    client.SetRemoteHost("xyz");
    client.SetRemotePort(door.Port());
    if (c.expected[0]) {
        EXPECT_EQ(ConnectError(), c.expected);
        EXPECT_FALSE(client.Connected());
        EXPECT_TRUE(events.empty());
        return;
    }
    client.Connect();
    auto peer = door.Accept();
    ASSERT_TRUE(peer);
    client.SendText(RelayCommand);
    client.Disconnect();
    EXPECT_EQ(peer->ReadToEnd().bytes, RelayCommand);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TcpClientLookupTest,
    ::testing::Values(LookupCase{"Resolves", {"127.77.2.1"}, "", ""},
                      LookupCase{"FirstAddressUnusableSecondTried", {"not an address", "127.77.2.1"}, "", ""},
                      LookupCase{"NotFound", {}, "Host name not found: xyz", "Host name not found: xyz"},
                      LookupCase{"NoAddresses", {}, "", "Host name not found: xyz"},
                      LookupCase{"OnlyUnusableAddresses", {"garbage"}, "", "Host name not found: xyz"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct HostCase {
    const char* name;
    std::string host;
    bool refusedAtOnce;  // false: well-formed, so it reaches the lookup
};

void PrintTo(const HostCase& c, std::ostream* out) {
    *out << c.name;
}

class TcpClientHostTest : public TcpClientTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(TcpClientHostTest, WhatCanNeverResolveIsRefusedWithoutALookup) {
    const HostCase& c = GetParam();
    TLookupProbe probe;
    ScopedHostLookup lookup(probe.Counting([](const std::string&) -> std::vector<std::string> {
        throw Exception("reached the lookup");
    }));
    client.SetTimeout(30);
    client.SetRemoteHost(c.host);
    client.SetRemotePort(65442);
    const auto start = Clock::now();
    const std::string message = ConnectError();
    if (c.refusedAtOnce) {
        EXPECT_EQ(message.rfind("Invalid host name", 0), 0u) << message;
        EXPECT_LT(message.size(), 200u) << "a pasted page of text is not repeated in the message";
        EXPECT_EQ(*probe.calls, 0);
        EXPECT_LT(SecondsSince(start), 15.0) << "refused at once, not after the time-out";
    } else {
        EXPECT_EQ(message, "reached the lookup");
        EXPECT_EQ(*probe.calls, 1);
    }
    EXPECT_FALSE(client.Connected());
}

std::string Labels(int count, int length) {  // count labels of `length` letters, joined by dots
    std::string name;
    for (int i = 0; i < count; ++i) {
        if (i) name += '.';
        name.append(static_cast<std::size_t>(length), 'a');
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, TcpClientHostTest,
    ::testing::Values(HostCase{"Empty", "", true}, HostCase{"Space", " ", true},
                      HostCase{"SpaceInside", "door one", true}, HostCase{"TrailingSpace", "10.0.0.1 ", true},
                      HostCase{"Tab", "a\tb", true}, HostCase{"ControlCharacter", "door\x01", true},
                      HostCase{"NewlineAfterAddress", "127.0.0.1\r\n", true},
                      HostCase{"TenThousandCharacters", std::string(10000, '7'), true},
                      HostCase{"TenThousandCharactersWithDots", Labels(2500, 3), true},
                      HostCase{"LabelOf64", Labels(1, 64) + ".site", true},
                      HostCase{"NameOf254", Labels(3, 63) + "." + std::string(62, 'b'), true},
                      HostCase{"EmptyLabel", "door..site", true}, HostCase{"OnlyADot", ".", true},
                      HostCase{"LeadingDot", ".door", true}, HostCase{"HostWithPort", "door:65442", true},
                      HostCase{"Letters", "xyz", false}, HostCase{"LabelOf63", Labels(1, 63) + ".site", false},
                      HostCase{"NameOf253", Labels(3, 63) + "." + std::string(61, 'b'), false},
                      HostCase{"NameOf253WithFinalDot", Labels(3, 63) + "." + std::string(61, 'b') + ".", false},
                      HostCase{"Ipv4OutOfRange", "192.168.1.300", true},
                      HostCase{"Ipv4WithFiveParts", "10.0.0.1.5", true},
                      HostCase{"DigitsThenLetters", "10.0.0.door", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(TcpClientTest, NamesInTheInvalidDomainAreNotFoundWithoutAskingAnyone) {
    TLookupProbe probe;
    ScopedHostLookup lookup(probe.Counting(SystemHostLookup));
    client.SetRemotePort(65442);
    for (const std::string host : {"door.invalid", "Door.INVALID.", "invalid"}) {
        client.SetRemoteHost(host);
        EXPECT_EQ(ConnectError(), "Host name not found: " + host);
    }
    EXPECT_EQ(*probe.calls, 0);
}

TEST_F(TcpClientTest, SettingsOutOfRangeAreRefusedAndTheOldValueKept) {
    client.SetRemotePort(65442);
    for (int port : {0, -1, 65536})
        EXPECT_THROW(client.SetRemotePort(port), Exception) << port;
    EXPECT_EQ(client.RemotePort(), 65442);
    client.SetTimeout(3);
    for (int seconds : {0, -5})
        EXPECT_THROW(client.SetTimeout(seconds), Exception) << seconds;
    EXPECT_EQ(client.Timeout(), 3);

    TTcpClient fresh;
    fresh.SetRemoteHost("127.0.0.1");
    try {
        fresh.Connect();
        ADD_FAILURE() << "connected without a port";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "No remote port set for 127.0.0.1");
    }
}

// --- Connect while connected ------------------------------------------------------------------------

TEST_F(TcpClientTest, ConnectWhileConnectedEndsTheOldStreamBeforeContactingTheNewPeer) {
    TLoopbackListener first("127.77.3.1");
    TLoopbackListener second("127.77.3.2");
    client.SetRemoteHost("127.77.3.1");
    client.SetRemotePort(first.Port());
    client.Connect();
    std::shared_ptr<TAcceptedPeer> firstPeer = first.Accept();
    ASSERT_TRUE(firstPeer);
    client.SendText("old");

    // The second door is reached by name, so the lookup marks the moment it is contacted. The
    // lookup runs on a thread of its own that may outlive a failing Connect: it owns what it uses.
    auto firstEndedBeforeLookup = std::make_shared<std::atomic<bool>>(false);
    auto arrivedBeforeLookup = std::make_shared<std::string>();
    ScopedHostLookup lookup([firstPeer, firstEndedBeforeLookup, arrivedBeforeLookup](const std::string&) {
        const TReceived arrived = firstPeer->ReadArrived();  // the test thread waits inside Connect
        *arrivedBeforeLookup = arrived.bytes;
        *firstEndedBeforeLookup = arrived.endOfStream;
        return std::vector<std::string>{"127.77.3.2"};
    });
    client.SetTimeout(30);
    client.SetRemoteHost("second.door");
    client.SetRemotePort(second.Port());
    const auto start = Clock::now();
    client.Connect();
    // The old peer never closes its side; where the system can't tell that it has every byte
    // (Windows), closing the old connection waits for it only briefly.
    EXPECT_LT(SecondsSince(start), 15.0) << "closing the old connection took most of the time-out";
    EXPECT_TRUE(*firstEndedBeforeLookup);
    EXPECT_EQ(*arrivedBeforeLookup, "old");
    EXPECT_EQ(EventKinds(), (Kinds{"connected", "disconnected", "connected"}));

    auto secondPeer = second.Accept();
    ASSERT_TRUE(secondPeer);
    client.SendText("new");
    client.SetTimeout(2);  // where the close waits for the peer's end (Windows), not for 30 s
    client.Disconnect();
    EXPECT_EQ(secondPeer->ReadToEnd().bytes, "new");
}

TEST_F(TcpClientTest, FailedReconnectStillEndsTheOldConnection) {
    TLoopbackListener first("127.77.3.3");
    client.SetRemoteHost("127.77.3.3");
    client.SetRemotePort(first.Port());
    client.Connect();
    auto firstPeer = first.Accept();
    ASSERT_TRUE(firstPeer);

    client.SetRemoteHost("door one");  // a pending command must not stay on the old connection
    EXPECT_EQ(ConnectError().rfind("Invalid host name", 0), 0u);
    EXPECT_FALSE(client.Connected());
    EXPECT_THROW(client.SendText(RelayCommand), Exception);
    EXPECT_EQ(EventKinds(), (Kinds{"connected", "disconnected"}));
    const TReceived received = firstPeer->ReadToEnd();
    EXPECT_EQ(received.bytes, "");
    EXPECT_TRUE(received.endOfStream);
}

// --- Sending ---------------------------------------------------------------------------------------

TEST_F(TcpClientTest, SendingToAPeerThatNeverReadsIsBoundedAndDropsTheConnection) {
    TLoopbackListener deaf("127.77.4.1", 0, 16, 4096);
    client.SetTimeout(1);
    client.SetRemoteHost("127.77.4.1");
    client.SetRemotePort(deaf.Port());
    client.Connect();
    auto peer = deaf.Accept();  // accepted, never read
    ASSERT_TRUE(peer);

    const std::string large(64u << 20, 'x');
    const auto start = Clock::now();
    std::string message;
    try {
        client.SendText(large);
        ADD_FAILURE() << "64 MiB handed over to a peer that never reads";
    } catch (const Exception& e) {
        message = e.Message();
    }
    const double took = SecondsSince(start);
    EXPECT_EQ(message.rfind("Timed out sending to 127.77.4.1:" + std::to_string(deaf.Port()) + " after 1 s (", 0), 0u)
        << message;
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, kTimedOutWithin);
    EXPECT_FALSE(client.Connected());
    ASSERT_EQ(EventKinds(), (Kinds{"connected", "disconnected"}));
    EXPECT_EQ(events[1].description, message);
    EXPECT_NE(events[1].status, 0);
}

TEST_F(TcpClientTest, LargeTextArrivesWholeAndInOrder) {
    TLoopbackListener door("127.77.4.4", 0, 16, 4096);  // small window: many partial writes
    // Time enough for all of them: this checks the bytes, not the pace.
    client.SetTimeout(60);
    client.SetRemoteHost("127.77.4.4");
    client.SetRemotePort(door.Port());
    client.Connect();
    auto peer = door.Accept();
    ASSERT_TRUE(peer);
    TReceived received;
    // The client blocks in SendText. Once the text has ended, the peer ends its side too, as a
    // controller does, so the client's close is over at once wherever the system can't tell
    // whether the peer holds every byte (Windows: the close then waits for the peer's end).
    std::thread reader([&] {
        received = peer->ReadToEnd(90s);
        boost::system::error_code ignored;
        peer->Socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    });

    std::string text(8u << 20, '\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 65536) % 26);  // no chunk repeats its neighbour
    try {
        client.SendText(text);
        client.Disconnect();
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();  // the failed send dropped the connection: the reader ends
    }
    reader.join();
    EXPECT_TRUE(received.endOfStream);
    EXPECT_EQ(received.bytes.size(), text.size());
    EXPECT_TRUE(received.bytes == text) << "bytes lost, doubled or reordered";
}

TEST_F(TcpClientTest, SendingWhenNotConnectedFails) {
    EXPECT_THROW(client.SendText(RelayCommand), Exception);
    TLoopbackListener door("127.77.4.2");
    client.SetRemoteHost("127.77.4.2");
    client.SetRemotePort(door.Port());
    client.Connect();
    client.Disconnect();
    try {
        client.SendText(RelayCommand);
        ADD_FAILURE() << "sent after Disconnect";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Can't send to 127.77.4.2:" + std::to_string(door.Port()) + ": not connected");
    }
}

TEST_F(TcpClientTest, SendingAfterThePeerResetFailsWithoutKillingTheProcess) {
    TLoopbackListener door("127.77.4.3");
    client.SetRemoteHost("127.77.4.3");
    client.SetRemotePort(door.Port());
    client.Connect();
    auto peer = door.Accept();
    ASSERT_TRUE(peer);
    peer->Reset();
    std::this_thread::sleep_for(50ms);  // let the reset arrive

    // A write to a reset stream raises SIGPIPE unless suppressed; the first write may still be
    // taken by the system before it notices, the next one can't be.
    std::string message;
    for (int attempt = 0; attempt < 3 && message.empty(); ++attempt) {
        try {
            client.SendText(RelayCommand);
            std::this_thread::sleep_for(50ms);
        } catch (const Exception& e) {
            message = e.Message();
        }
    }
    EXPECT_EQ(message.rfind("Could not send to 127.77.4.3:", 0), 0u) << message;
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(EventKinds(), (Kinds{"connected", "disconnected"}));
}

// --- A controller that drops the command unread ---------------------------------------------------

// However the peer gives up on the command, a press must fail: the command's bytes reached its
// system, but the controller never read them all.
enum class DropKind {
    ResetBeforeTheClose,  // reads 16 bytes and resets before the client closes
    ResetDuringTheClose,  // the same on its own thread, while the client sends and closes at once
    ClosedBeforeTheCommand,  // ends its side before the command arrives: its system resets
};

struct DropCase {
    const char* name;
    const char* address;
    DropKind kind;
};

void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.name;
}

class TcpClientDropTest : public TcpClientTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(TcpClientDropTest, APeerThatDropsTheCommandUnreadIsAFailedSend) {
    const DropCase& c = GetParam();
#ifdef _WIN32
    // The Windows build is tested under Wine, whose sockets report a reset only to a read that is
    // pending when it comes, not one that came before the close.
    if (c.kind != DropKind::ResetDuringTheClose)
        GTEST_SKIP() << "a reset that came before the close is not reported under Wine";
#endif
    TLoopbackListener door(c.address);
    client.SetRemoteHost(c.address);
    client.SetRemotePort(door.Port());
    client.Connect();
    auto peer = door.Accept();
    ASSERT_TRUE(peer);
    auto readSomeThenReset = [&peer] {
        std::array<char, 16> head;
        boost::asio::read(peer->Socket(), boost::asio::buffer(head));
        peer->Reset();
    };

    std::thread dropper;
    std::string message;
    try {
        if (c.kind == DropKind::ClosedBeforeTheCommand) {
            peer->Socket().close();
            std::this_thread::sleep_for(50ms);  // its end of stream arrives first
        }
        if (c.kind == DropKind::ResetDuringTheClose)
            dropper = std::thread(readSomeThenReset);
        client.SendText(RelayCommand);
        if (c.kind == DropKind::ResetBeforeTheClose) {
            readSomeThenReset();
            std::this_thread::sleep_for(50ms);  // the reset arrives
        }
        client.Disconnect();
        ADD_FAILURE() << "reported as delivered";
    } catch (const Exception& e) {
        message = e.Message();
    }
    if (dropper.joinable())
        dropper.join();
    EXPECT_EQ(message.rfind("Could not send to " + std::string(c.address) + ":" + std::to_string(door.Port()) + ": ", 0),
              0u)
        << message;
    EXPECT_FALSE(client.Connected());
    ASSERT_EQ(EventKinds(), (Kinds{"connected", "disconnected"}));
    EXPECT_NE(events[1].status, 0) << "the system's error code";
}

INSTANTIATE_TEST_SUITE_P(
    Drops, TcpClientDropTest,
    ::testing::Values(DropCase{"ResetBeforeTheClose", "127.77.6.1", DropKind::ResetBeforeTheClose},
                      DropCase{"ResetDuringTheClose", "127.77.6.2", DropKind::ResetDuringTheClose},
                      DropCase{"ClosedBeforeTheCommand", "127.77.6.3", DropKind::ClosedBeforeTheCommand}),
    [](const ::testing::TestParamInfo<DropCase>& test) { return std::string(test.param.name); });

// --- Closing --------------------------------------------------------------------------------------

// Both rely on the system telling what the peer has acknowledged (Linux); elsewhere closing waits
// for the peer's end of stream and can't tell what is undelivered.
#if defined(__linux__)
TEST_F(TcpClientTest, DisconnectDoesNotWaitForAPeerThatKeepsItsSideOpen) {
    TLoopbackListener door("127.77.5.1");
    client.SetTimeout(30);
    client.SetRemoteHost("127.77.5.1");
    client.SetRemotePort(door.Port());
    client.Connect();
    auto peer = door.Accept();  // keeps its side open and reads only afterwards
    ASSERT_TRUE(peer);
    client.SendText(RelayCommand);
    const auto start = Clock::now();
    client.Disconnect();
    EXPECT_LT(SecondsSince(start), 15.0) << "every byte was acknowledged: no reason to wait out the time-out";
    const TReceived received = peer->ReadToEnd();
    EXPECT_EQ(received.bytes, RelayCommand);
    EXPECT_TRUE(received.endOfStream);
}

TEST_F(TcpClientTest, DisconnectFromAPeerThatTakesNothingIsBoundedAndReported) {
    TLoopbackListener deaf("127.77.5.2", 0, 16, 4096);
    client.SetTimeout(1);
    client.SetRemoteHost("127.77.5.2");
    client.SetRemotePort(deaf.Port());
    client.Connect();
    auto peer = deaf.Accept();  // never reads: its window closes, what is queued stays queued
    ASSERT_TRUE(peer);
    client.SendText(std::string(32u << 10, 'x'));  // fits in the send buffer, not in the peer's window

    const auto start = Clock::now();
    std::string message;
    try {
        client.Disconnect();
        ADD_FAILURE() << "reported a clean close with bytes still undelivered";
    } catch (const Exception& e) {
        message = e.Message();
    }
    const double took = SecondsSince(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, kTimedOutWithin);
    EXPECT_EQ(message.rfind("Timed out disconnecting from 127.77.5.2:" + std::to_string(deaf.Port()) + " after 1 s", 0),
              0u)
        << message;
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(EventKinds(), (Kinds{"connected", "disconnected"}));
}
#endif

TEST_F(TcpClientTest, DestructorClosesWithoutFiringEvents) {
    TLoopbackListener door("127.77.5.3");
    std::vector<std::string> fired;
    std::unique_ptr<TAcceptedPeer> peer;
    {
        TTcpClient scoped;
        scoped.OnDisconnected = [&](int, const std::string&) { fired.push_back("disconnected"); };
        scoped.SetTimeout(2);
        scoped.SetRemoteHost("127.77.5.3");
        scoped.SetRemotePort(door.Port());
        scoped.Connect();
        peer = door.Accept();
        ASSERT_TRUE(peer);
        scoped.SendText(RelayCommand);
    }
    EXPECT_TRUE(fired.empty());
    const TReceived received = peer->ReadToEnd();
    EXPECT_EQ(received.bytes, RelayCommand);
    EXPECT_TRUE(received.endOfStream);
}
