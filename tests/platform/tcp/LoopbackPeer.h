#pragma once
// Door controller stand-ins for the TCP client tests. They listen on loopback addresses only and
// are driven from the test's own thread: the client under test is synchronous, and the kernel
// completes a handshake into the accept queue without the listener's help.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TReceived {
    std::string bytes;
    bool endOfStream = false;  // false: the limit passed first
};

// One accepted connection.
class TAcceptedPeer {
public:
    TAcceptedPeer();
    // Reads until the end of the stream or until `limit` has passed.
    TReceived ReadToEnd(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Without waiting: what has arrived so far, and whether the end of the stream is among it.
    TReceived ReadArrived();
    // Closes with a reset, as a controller that crashes or refuses the stream would.
    void Reset();

    boost::asio::ip::tcp::socket& Socket() { return FSocket; }

private:
    std::unique_ptr<boost::asio::io_context> FContext;
    boost::asio::ip::tcp::socket FSocket;
};

class TLoopbackListener {
public:
    // Listens on `address` (a loopback address, checked) and `port` (0: an ephemeral one). A
    // non-zero `receiveBuffer` shrinks the receive buffer of accepted connections.
    explicit TLoopbackListener(const std::string& address, unsigned short port = 0, int backlog = 16,
                               int receiveBuffer = 0);
    std::string Address() const { return FAddress; }
    unsigned short Port() const { return FPort; }

    // The next connection from the accept queue, or nothing when none came within `limit`.
    std::unique_ptr<TAcceptedPeer> Accept(std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Fills the accept queue (listen with backlog 0 first) so that the system drops every further
    // handshake: a controller that never answers.
    void FillAcceptQueue();

private:
    std::string FAddress;
    unsigned short FPort = 0;
    boost::asio::io_context FContext;
    boost::asio::ip::tcp::acceptor FAcceptor;
    boost::asio::io_context FFillerContext;
    std::vector<boost::asio::ip::tcp::socket> FFillers;
};

// A port on `address` with nothing listening (bound once, then released).
unsigned short UnusedPort(const std::string& address);
