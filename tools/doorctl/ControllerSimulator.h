#pragma once
// A stand-in for a door controller: listens on a TCP port, takes each connection's bytes until
// the peer closes (or goes quiet), and reports what arrived, one line per connection. It never
// answers, as a real controller doesn't.
//
// Threads: Run() serves every connection on the calling thread; Stop() may be called from any
// thread (and from a signal-driven handler inside Run) and makes Run() return.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// "relay N for T (x100 ms)" for an exact relay command; otherwise "not a relay command (N bytes):"
// and the bytes escaped ("\"", "\\", \n \r \t, \xHH for anything outside printable ASCII);
// "connection closed without data" for nothing at all.
std::string DescribeControllerInput(std::string_view bytes);

class TControllerSimulator {
public:
    struct TLimits {
        std::size_t maxBytes = 64 * 1024;                         // a connection past this is cut and reported
        std::chrono::milliseconds idle = std::chrono::seconds(5);  // a silent peer is cut after this
    };

    // Listens at once on `address` (numeric IPv4 or IPv6) and `port` (0: any free port). Raises
    // Exception when it can't. `report` gets one finished line per connection:
    // "<local ISO 8601 time> <peer address:port> <description>".
    TControllerSimulator(const std::string& address, int port, std::function<void(const std::string&)> report,
                         TLimits limits);
    TControllerSimulator(const std::string& address, int port, std::function<void(const std::string&)> report)
        : TControllerSimulator(address, port, std::move(report), TLimits{}) {}
    ~TControllerSimulator();

    unsigned short Port() const;
    std::string ListenAddress() const;  // "127.0.0.1:65442", "[::1]:65442"

    // Serves until Stop(), or SIGINT / SIGTERM when `stopOnSignals`.
    void Run(bool stopOnSignals);
    void Stop();

private:
    void Accept();

    boost::asio::io_context FIo;
    boost::asio::ip::tcp::acceptor FAcceptor;
    std::function<void(const std::string&)> FReport;
    TLimits FLimits;
};
