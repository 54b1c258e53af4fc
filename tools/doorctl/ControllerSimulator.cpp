#include "tools/doorctl/ControllerSimulator.h"

#include "door_opener/core/RelayCommand.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/datetime/DateTime.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// The backslash is escaped too, so a received backslash followed by n stays distinct from a real
// line feed. Bytes 41 00 22 come out as A\x00\".
std::string Escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, byte E9 is negative and would widen to FFFFFFE9 in the %02X below,
        // so the unsigned value is used.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u >= 0x20 && u < 0x7F) {
                out += c;
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", u);
                out += hex;
            }
        }
    }
    return out;
}

std::string EndpointText(const tcp::endpoint& endpoint) {
    const std::string address = endpoint.address().to_string();
    const std::string port = IntToStr(endpoint.port());
    // An IPv6 address contains colons itself, so brackets set the port apart.
    return endpoint.address().is_v6() ? "[" + address + "]:" + port : address + ":" + port;
}

std::string LocalTimestamp() {
    const TDateTime now = TDateTime::NowUTC();
    return DateToISO8601(now.ToLocal(), now.LocalOffsetMinutes());
}

std::string PeerText(const tcp::socket& socket) {
    boost::system::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    return ec ? "(unknown peer)" : EndpointText(peer);
}

// One accepted connection: reads until the peer's end of stream, its deadline or the byte limit,
// then reports once and calls `ended`. Owned by its own pending operations.
class TSession : public std::enable_shared_from_this<TSession> {
public:
    TSession(tcp::socket socket, const std::function<void(const std::string&)>& report,
             TControllerSimulator::TLimits limits, std::function<void()> ended)
        : FSocket(std::move(socket)), FTimer(FSocket.get_executor()), FReport(report), FLimits(limits),
          FEnded(std::move(ended)), FPeer(PeerText(FSocket)) {}

    void Start() {
        // Once, from the accept: bytes arriving don't buy more time.
        FTimer.expires_after(FLimits.deadline);
        FTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (!ec) self->Finish("; cut " + IntToStr(self->FLimits.deadline.count()) + " ms after it was accepted");
        });
        ReadSome();
    }

private:
    void ReadSome() {
        FSocket.async_read_some(asio::buffer(FChunk), [self = shared_from_this()](const boost::system::error_code& ec,
                                                                                   std::size_t n) {
            if (self->FDone) return;
            self->FBytes.append(self->FChunk.data(), n);
            if (self->FBytes.size() > self->FLimits.maxBytes) {
                self->FBytes.resize(self->FLimits.maxBytes);
                self->Finish("; cut at " + IntToStr(static_cast<std::int64_t>(self->FLimits.maxBytes)) + " bytes");
            } else if (ec) {
                // End of stream, or a reset: either way the peer is done sending.
                self->Finish(ec == asio::error::eof ? "" : "; connection ended: " + ec.message());
            } else {
                self->ReadSome();
            }
        });
    }

    void Finish(const std::string& how) {
        if (FDone) return;
        FDone = true;
        FTimer.cancel();
        boost::system::error_code ignored;
        FSocket.close(ignored);
        std::string line = LocalTimestamp() + " " + FPeer + " " + DescribeControllerInput(FBytes);
        // An exact command needs no note on how the connection ended; anything else does.
        if (!ParseRelayCommand(FBytes) || !how.empty()) line += how;
        FReport(line);
        FEnded();
    }

    tcp::socket FSocket;
    asio::steady_timer FTimer;
    const std::function<void(const std::string&)>& FReport;
    TControllerSimulator::TLimits FLimits;
    std::function<void()> FEnded;
    std::string FPeer;
    std::string FBytes;
    std::array<char, 4096> FChunk{};
    bool FDone = false;
};

}  // namespace

std::string DescribeControllerInput(std::string_view bytes) {
    if (bytes.empty()) return "connection closed without data";
    if (const std::optional<RelayCommandArgs> command = ParseRelayCommand(bytes))
        return "relay " + IntToStr(command->relay) + " for " + IntToStr(command->openTime) + " (x100 ms)";
    return "not a relay command (" + IntToStr(static_cast<std::int64_t>(bytes.size())) + " bytes): \"" +
           Escaped(bytes) + "\"";
}

TControllerSimulator::TControllerSimulator(const std::string& address, int port,
                                           std::function<void(const std::string&)> report, TLimits limits)
    : FAcceptor(FIo), FBackoffTimer(FIo), FReport(std::move(report)), FLimits(limits) {
    if (port < 0 || port > 65535) throw Exception("The port must be from 0 to 65535, not " + IntToStr(port) + ".");
    boost::system::error_code ec;
    const asio::ip::address ip = asio::ip::make_address(address, ec);
    if (ec) throw Exception("'" + address + "' is not a numeric IPv4 or IPv6 address.");
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    FAcceptor.open(endpoint.protocol(), ec);
    if (!ec) FAcceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) FAcceptor.bind(endpoint, ec);
    if (!ec) FAcceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw Exception("Can't listen on " + EndpointText(endpoint) + ": " + ec.message());
}

TControllerSimulator::~TControllerSimulator() = default;

unsigned short TControllerSimulator::Port() const {
    // Asks the socket, not the constructor's argument, so port 0 yields the port the system
    // picked.
    return FAcceptor.local_endpoint().port();
}

std::string TControllerSimulator::ListenAddress() const {
    return EndpointText(FAcceptor.local_endpoint());
}

void TControllerSimulator::Accept() {
    FAcceptor.async_accept([this](const boost::system::error_code& ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec.value() == ENFILE) {
            BackOff(ec);
            return;
        }
        if (!ec) Accepted(std::move(socket));
        Accept();
    });
}

void TControllerSimulator::Accepted(tcp::socket socket) {
    if (FOutOfDescriptors) {
        FOutOfDescriptors = false;
        FReport(LocalTimestamp() + " accepting connections again");
    }
    if (FOpen >= FLimits.maxOpen) {
        const std::string peer = PeerText(socket);
        boost::system::error_code ignored;
        socket.close(ignored);
        FReport(LocalTimestamp() + " " + peer + " closed at once: " +
                IntToStr(static_cast<std::int64_t>(FOpen)) + " connections are open already");
        return;
    }
    ++FOpen;
    std::make_shared<TSession>(std::move(socket), FReport, FLimits, [this] { --FOpen; })->Start();
}

void TControllerSimulator::BackOff(const boost::system::error_code& ec) {
    if (!FOutOfDescriptors) {
        FOutOfDescriptors = true;
        FReport(LocalTimestamp() + " can't accept connections: " + ec.message() + " (" +
                IntToStr(static_cast<std::int64_t>(FOpen)) + " open); trying again every " +
                IntToStr(FLimits.descriptorBackoff.count()) + " ms");
    }
    FBackoffTimer.expires_after(FLimits.descriptorBackoff);
    FBackoffTimer.async_wait([this](const boost::system::error_code& waitError) {
        if (!waitError) Accept();
    });
}

void TControllerSimulator::Run(bool stopOnSignals) {
    asio::signal_set signals(FIo);
    if (stopOnSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.async_wait([this](const boost::system::error_code& ec, int) {
            if (!ec) Stop();
        });
    }
    Accept();
    FIo.run();
}

void TControllerSimulator::Stop() {
    // Connections still open at this point get no report line, as their handlers no longer run.
    FIo.stop();
}
