#include "platform/tcp/TcpClient.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/tcp/HostLookup.h"
#include "platform/tcp/HostName.h"
#include "platform/tcp/SendQueue.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

constexpr auto DrainPollPeriod = std::chrono::milliseconds(1);
// How long a Connect waits for the connection it replaces to close. Where the system tells what the
// peer has acknowledged (Linux) that close takes no longer than the acknowledgement; elsewhere it
// waits for the peer's end of stream, which a controller may never send. The system still delivers
// what is queued after the close.
constexpr auto ReplacedConnectionCloseBound = std::chrono::milliseconds(250);

std::string WithoutBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

// "host:port" as quoted in messages, IPv6 addresses in brackets.
std::string PeerLabel(const std::string& host, int port) {
    const std::string shown = HostForMessage(host);
    const bool ipv6 = shown.find(':') != std::string::npos;
    return (ipv6 ? "[" + shown + "]" : shown) + ":" + IntToStr(port);
}

Exception ConnectError(const error_code& error, const std::string& peer) {
    if (error == asio::error::connection_refused)
        return Exception("Connection refused by " + peer);
    if (error == asio::error::host_unreachable)
        return Exception("Host unreachable: " + peer);
    if (error == asio::error::network_unreachable)
        return Exception("Network unreachable: " + peer);
    return Exception("Could not connect to " + peer + ": " + error.message());
}

// After the peer has acknowledged every byte, how long a close waits for the peer to end its side
// or to reset: a controller that rejects or drops a command unread resets the connection as soon
// as it closes, and that must not pass for a delivered command.
constexpr auto PeerVerdictWait = std::chrono::milliseconds(200);

// SO_ERROR: the error the system holds for a socket (a reset that came after the peer's end of
// stream, which reads no longer report); reading it clears it.
class TPendingSocketError {
public:
    template <class Protocol> int level(const Protocol&) const { return SOL_SOCKET; }
    template <class Protocol> int name(const Protocol&) const { return SO_ERROR; }
    template <class Protocol> void* data(const Protocol&) { return &FValue; }
    template <class Protocol> std::size_t size(const Protocol&) const { return sizeof FValue; }
    template <class Protocol> void resize(const Protocol&, std::size_t) {}
    int Value() const { return FValue; }

private:
    int FValue = 0;
};

// Reads whatever has already arrived, so that closing doesn't answer unread data with a reset.
void DiscardArrived(tcp::socket& socket) {
    std::array<char, 4096> sink;
    error_code error;
    while (socket.available(error) > 0 && !error)
        socket.read_some(asio::buffer(sink), error);
}

}  // namespace

struct TTcpClient::TImpl {
    asio::io_context context;
    std::optional<tcp::socket> socket;  // engaged exactly while connected
    std::string peer;                   // label of the last peer contacted, for messages

    // Runs handlers until `finished` or `deadline`. At the deadline the socket is closed and the
    // aborted handlers are run too, so that none outlives the caller's stack frame. Returns true
    // when `finished` came before the deadline.
    bool RunUntil(Clock::time_point deadline, const bool& finished, tcp::socket& s) {
        context.restart();
        while (!finished && context.run_one_until(deadline) > 0) {
        }
        const bool inTime = finished;
        if (!inTime) {
            // Cancel before closing: Windows (Wine at least) keeps an overlapped send to a peer that
            // never reads pending across closesocket, and the run below would wait for it forever.
            error_code ignored;
            s.cancel(ignored);
            s.close(ignored);
        }
        context.restart();
        context.run();
        return inTime;
    }

    struct TCloseResult {
        std::optional<std::size_t> unacknowledged;  // bytes the peer hadn't acknowledged (nothing where unknown)
        error_code reset;                           // the peer broke the connection instead of ending it
    };

    // Sends the end of the stream and waits, until `deadline`, for the peer to end its side or,
    // where the system tells, to acknowledge every byte sent. When `awaitVerdict`, a peer that has
    // acknowledged everything still gets PeerVerdictWait to end its side or reset it: a reset means
    // it never read all of it. Then closes.
    TCloseResult CloseGracefully(Clock::time_point deadline, bool awaitVerdict) {
        tcp::socket& s = *socket;
        error_code ignored;
        error_code shutdownError;
        s.shutdown(tcp::socket::shutdown_send, shutdownError);
        const std::size_t endOfStream = shutdownError ? 0 : 1;  // counted among the unacknowledged

        TCloseResult result;
        // Our side was still open: a connection the system no longer holds was reset by the peer
        // (the only sign some systems keep of a reset that came before this close).
        if (shutdownError == asio::error::not_connected)
            result.reset = shutdownError;
        std::array<char, 4096> sink;
        bool ended = false;  // the peer's end of stream, or an error
        std::function<void(const error_code&, std::size_t)> onRead = [&](const error_code& error, std::size_t) {
            if (!error) {
                s.async_read_some(asio::buffer(sink), onRead);
                return;
            }
            ended = true;
            if (error != asio::error::eof && error != asio::error::operation_aborted)
                result.reset = error;
        };
        s.async_read_some(asio::buffer(sink), onRead);

        // A reset after the peer's end of stream is no longer reported by reads, only as the
        // socket's pending error.
        auto checkPendingError = [&] {
            TPendingSocketError pending;
            s.get_option(pending, ignored);
            if (pending.Value() != 0)
                result.reset = error_code(pending.Value(), asio::error::get_system_category());
        };

        // Once only the end of stream is unacknowledged the peer holds every byte, and the system
        // completes the close after ours; waiting for that last acknowledgement would add a
        // delayed-ACK period (some 40 ms) to every close.
        std::optional<Clock::time_point> verdictBy;
        context.restart();
        while (true) {
            if (ended && !result.reset)
                checkPendingError();
            if (result.reset)
                break;
            const auto queued = UnacknowledgedBytes(s);
            result.unacknowledged =
                queued ? std::optional(*queued > endOfStream ? *queued - endOfStream : 0) : std::nullopt;
            if (ended && result.unacknowledged.value_or(0) == 0)
                break;  // the peer ended its side and holds every byte (or the system can't tell)
            const auto now = Clock::now();
            if (!ended && result.unacknowledged == std::size_t{0}) {
                if (!awaitVerdict)
                    break;
                if (!verdictBy)
                    verdictBy = now + PeerVerdictWait;
            }
            const auto until = verdictBy ? std::min(deadline, *verdictBy) : deadline;
            if (now >= until)
                break;
            context.run_one_until(std::min(until, now + DrainPollPeriod));
        }
        s.cancel(ignored);
        context.restart();
        context.run();
        if (!result.reset)
            checkPendingError();
        if (result.reset)
            result.unacknowledged.reset();
        DiscardArrived(s);
        s.close(ignored);
        socket.reset();
        return result;
    }

    // Closes at once, firing nothing: for the destructor and a connection a failed send broke.
    void CloseQuietly() {
        if (!socket)
            return;
        error_code ignored;
        socket->shutdown(tcp::socket::shutdown_send, ignored);
        DiscardArrived(*socket);
        socket->close(ignored);
        socket.reset();
    }
};

TTcpClient::TTcpClient() : FImpl(std::make_unique<TImpl>()) {}

TTcpClient::~TTcpClient() {
    FImpl->CloseQuietly();
}

std::string TTcpClient::RemoteHost() const {
    return FRemoteHost;
}

void TTcpClient::SetRemoteHost(const std::string& host) {
    FRemoteHost = host;
}

int TTcpClient::RemotePort() const {
    return FRemotePort;
}

void TTcpClient::SetRemotePort(int port) {
    if (port < 1 || port > 65535)
        throw Exception("Invalid port " + IntToStr(port) + ": must be 1-65535");
    FRemotePort = port;
}

int TTcpClient::Timeout() const {
    return FTimeout;
}

void TTcpClient::SetTimeout(int seconds) {
    if (seconds <= 0)
        throw Exception("Invalid time-out " + IntToStr(seconds) + " s: must be more than 0");
    FTimeout = seconds;
}

bool TTcpClient::Connected() const {
    return FImpl->socket.has_value();
}

void TTcpClient::Connect() {
    const auto deadline = Clock::now() + std::chrono::seconds(FTimeout);
    // The old connection goes first, whatever becomes of the new one: a command meant for the
    // old peer must never reach the new one, nor stay waiting on a connection nobody owns. Its
    // close is short and within this call's deadline; what it failed to deliver is not reported.
    if (FImpl->socket) {
        FImpl->CloseGracefully(std::min(deadline, Clock::now() + ReplacedConnectionCloseBound), false);
        if (OnDisconnected)
            OnDisconnected(0, "Disconnected from " + FImpl->peer);
    }

    const std::string host = WithoutBrackets(FRemoteHost);
    FImpl->peer = PeerLabel(host, FRemotePort);
    if (FRemotePort == 0)
        throw Exception("No remote port set for " + HostForMessage(host));
    const std::string timedOut = "Timed out connecting to " + FImpl->peer + " after " + IntToStr(FTimeout) + " s";
    const auto port = static_cast<unsigned short>(FRemotePort);

    std::vector<tcp::endpoint> endpoints;
    error_code parseError;
    const auto numeric = asio::ip::make_address(host, parseError);
    if (!parseError) {
        endpoints.emplace_back(numeric, port);
    } else {
        CheckHostName(host);
        if (InInvalidDomain(host))
            throw Exception("Host name not found: " + HostForMessage(host));
        const auto addresses = LookUpHostUntil(host, deadline);
        if (!addresses)
            throw Exception(timedOut + " (the name lookup did not finish)");
        for (const auto& text : *addresses) {
            const auto address = asio::ip::make_address(text, parseError);
            if (!parseError)
                endpoints.emplace_back(address, port);
        }
        if (endpoints.empty())
            throw Exception("Host name not found: " + HostForMessage(host));
    }

    tcp::socket socket(FImpl->context);
    bool finished = false;
    error_code result;
    asio::async_connect(socket, endpoints, [&](const error_code& error, const tcp::endpoint&) {
        result = error;
        finished = true;
    });
    if (!FImpl->RunUntil(deadline, finished, socket))
        throw Exception(timedOut);
    if (result)
        throw ConnectError(result, FImpl->peer);
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);  // a command is one small write: send it now
    FImpl->socket.emplace(std::move(socket));
    if (OnConnected)
        OnConnected(0, "Connected to " + FImpl->peer);
}

void TTcpClient::SendText(const std::string& text) {
    if (!FImpl->socket)
        throw Exception(FImpl->peer.empty() ? "Can't send: not connected"
                                            : "Can't send to " + FImpl->peer + ": not connected");
    if (text.empty())
        return;
    const auto deadline = Clock::now() + std::chrono::seconds(FTimeout);
    bool finished = false;
    error_code result;
    std::size_t sent = 0;
    asio::async_write(*FImpl->socket, asio::buffer(text), [&](const error_code& error, std::size_t bytes) {
        result = error;
        sent = bytes;
        finished = true;
    });
    const bool inTime = FImpl->RunUntil(deadline, finished, *FImpl->socket);
    if (inTime && !result)
        return;

    std::string reason;
    int code = 0;
    if (!inTime) {
        reason = "Timed out sending to " + FImpl->peer + " after " + IntToStr(FTimeout) + " s (" +
                 IntToStr(static_cast<std::int64_t>(sent)) + " of " + IntToStr(static_cast<std::int64_t>(text.size())) +
                 " bytes handed over)";
        code = asio::error::timed_out;
    } else {
        reason = "Could not send to " + FImpl->peer + ": " + result.message();
        code = result.value();
    }
    FImpl->CloseQuietly();
    if (OnDisconnected)
        OnDisconnected(code, reason);
    throw Exception(reason);
}

void TTcpClient::Disconnect() {
    if (!FImpl->socket)
        return;
    const auto deadline = Clock::now() + std::chrono::seconds(FTimeout);
    const auto closed = FImpl->CloseGracefully(deadline, true);
    if (closed.reset) {
        // What was sent may have been dropped unread: a failed send, not a clean close.
        const std::string reason =
            "Could not send to " + FImpl->peer + ": the connection was reset before the peer had read everything sent";
        if (OnDisconnected)
            OnDisconnected(closed.reset.value(), reason);
        throw Exception(reason);
    }
    if (OnDisconnected)
        OnDisconnected(0, "Disconnected from " + FImpl->peer);
    if (closed.unacknowledged && *closed.unacknowledged > 0)
        throw Exception("Timed out disconnecting from " + FImpl->peer + " after " + IntToStr(FTimeout) + " s (" +
                        IntToStr(static_cast<std::int64_t>(*closed.unacknowledged)) + " bytes not acknowledged)");
}
