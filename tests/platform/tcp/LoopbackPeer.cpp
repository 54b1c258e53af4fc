/*
 * Implements the listening and accepted ends of loopback connections for tests, with time limits
 * on the waits. Asynchronous operations make progress only while RunUntilFinished or a drain after
 * cancelling runs their io_context on the calling thread. Accept hands out a peer whose socket has
 * an io_context of its own, so reading from it doesn't depend on the listener. When a read or
 * accept passes its limit, it is cancelled and its handler run before the method returns, because
 * that handler refers to local variables.
 */
#include "tests/platform/tcp/LoopbackPeer.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>

#include <array>
#include <functional>
#include <stdexcept>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

tcp::endpoint LoopbackEndpoint(const std::string& address, unsigned short port) {
    const auto ip = asio::ip::make_address(address);
    if (!ip.is_loopback())
        throw std::invalid_argument("test peers listen on loopback only, not " + address);
    return {ip, port};
}

// Runs `context` until `finished` or until `limit` has passed.
void RunUntilFinished(asio::io_context& context, const bool& finished, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // A context that ran out of work stays stopped, and run_one_until would then return 0 at once;
    // restart() lets it be used again.
    context.restart();
    while (!finished && context.run_one_until(deadline) > 0) {
    }
}

}  // namespace

// The socket refers to the context, so FContext must stay declared before FSocket: it is then
// built first and destroyed last.
TAcceptedPeer::TAcceptedPeer() : FContext(std::make_unique<asio::io_context>()), FSocket(*FContext) {}

TReceived TAcceptedPeer::ReadToEnd(std::chrono::milliseconds limit) {
    TReceived received;
    std::array<char, 65536> chunk;
    bool finished = false;
    std::function<void(const error_code&, std::size_t)> onRead = [&](const error_code& error, std::size_t n) {
        received.bytes.append(chunk.data(), n);
        // Bytes are stored before the error is looked at. Only eof counts as the end of the
        // stream; a reset or a cancelled read leaves endOfStream false.
        if (error) {
            received.endOfStream = error == asio::error::eof;
            finished = true;
        } else {
            FSocket.async_read_some(asio::buffer(chunk), onRead);
        }
    };
    FSocket.async_read_some(asio::buffer(chunk), onRead);
    RunUntilFinished(*FContext, finished, limit);
    if (!finished) {
        FSocket.cancel();
        FContext->restart();
        FContext->run();
    }
    return received;
}

TReceived TAcceptedPeer::ReadArrived() {
    TReceived received;
    FSocket.non_blocking(true);
    std::array<char, 65536> chunk;
    while (true) {
        error_code error;
        const std::size_t n = FSocket.read_some(asio::buffer(chunk), error);
        received.bytes.append(chunk.data(), n);
        // Once the arrived bytes are used up, a non-blocking read fails with would_block if the
        // stream is still open, or with eof if the other side has ended it.
        if (error) {
            received.endOfStream = error == asio::error::eof;
            break;
        }
    }
    FSocket.non_blocking(false);
    return received;
}

void TAcceptedPeer::Reset() {
    // Lingering with a time of zero makes close() send a reset and drop unsent data, instead of
    // ending the stream normally.
    FSocket.set_option(asio::socket_base::linger(true, 0));
    FSocket.close();
}

TLoopbackListener::TLoopbackListener(const std::string& address, unsigned short port, int backlog,
                                     int receiveBuffer)
    : FAddress(address), FAcceptor(FContext) {
    const tcp::endpoint endpoint = LoopbackEndpoint(address, port);
    FAcceptor.open(endpoint.protocol());
    FAcceptor.set_option(asio::socket_base::reuse_address(true));
    // Has to come before listen(): accepted connections take their buffer size from the listening
    // socket, and the system may complete a handshake before Accept is called.
    if (receiveBuffer > 0)
        FAcceptor.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    FAcceptor.bind(endpoint);
    FAcceptor.listen(backlog);
    // With port 0 the system picks the port at bind, so the real number is read back.
    FPort = FAcceptor.local_endpoint().port();
}

std::unique_ptr<TAcceptedPeer> TLoopbackListener::Accept(std::chrono::milliseconds limit) {
    auto peer = std::make_unique<TAcceptedPeer>();
    bool finished = false;
    error_code result;
    FAcceptor.async_accept(peer->Socket(), [&](const error_code& error) {
        result = error;
        finished = true;
    });
    RunUntilFinished(FContext, finished, limit);
    if (!finished) {
        // The pending accept still refers to the peer's socket, result and finished, so its
        // handler must run before they go away.
        FAcceptor.cancel();
        FContext.restart();
        FContext.run();
        return nullptr;
    }
    return result ? nullptr : std::move(peer);
}

void TLoopbackListener::FillAcceptQueue() {
    const tcp::endpoint target(asio::ip::make_address(FAddress), FPort);
    for (int attempt = 0; attempt < 64; ++attempt) {
        // The filler sockets are kept in a member, so their connections stay open after this
        // method returns.
        FFillers.emplace_back(FFillerContext);
        bool finished = false;
        FFillers.back().async_connect(target, [&](const error_code&) { finished = true; });
        // Any answer, even an error, counts as finished. Only a connect still pending after 300 ms
        // is taken as a full queue, and 64 attempts bound the search.
        RunUntilFinished(FFillerContext, finished, std::chrono::milliseconds(300));
        if (!finished)
            return;  // this handshake was dropped: the queue is full
    }
    throw std::runtime_error("the accept queue of " + FAddress + " never filled");
}

unsigned short UnusedPort(const std::string& address) {
    asio::io_context context;
    tcp::acceptor probe(context, LoopbackEndpoint(address, 0));
    // The port is read while the probe still holds it; returning destroys the probe and releases
    // the port.
    return probe.local_endpoint().port();
}
