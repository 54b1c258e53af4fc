#pragma once
// A stand-in for a door controller: listens on a TCP port, takes each connection's bytes until
// the peer closes (or its time is up), and reports what arrived, one line per connection. It never
// answers, as a real controller doesn't. It can't be held: a connection has a fixed time from its
// accept to deliver its command, however it trickles; at most a set number are open at once
// (more are closed at once, each reported); running out of descriptors pauses accepting a while
// and is reported once, until accepting works again.
//
// Threads: Run() serves every connection on the calling thread; Stop() may be called from any
// thread (and from a signal-driven handler inside Run) and makes Run() return.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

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
        std::size_t maxBytes = 64 * 1024;  // a connection past this is cut and reported
        // From its accept: a connection still open then is cut and reported, whatever it sent.
        std::chrono::milliseconds deadline = std::chrono::seconds(5);
        std::size_t maxOpen = 64;  // connections served at once; one more is closed at once
        // How long accepting pauses when the process is out of descriptors.
        std::chrono::milliseconds descriptorBackoff = std::chrono::milliseconds(200);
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
    void Accepted(boost::asio::ip::tcp::socket socket);
    // The accept failed for want of descriptors: says so once, then tries again after a pause.
    void BackOff(const boost::system::error_code& ec);

    boost::asio::io_context FIo;
    boost::asio::ip::tcp::acceptor FAcceptor;
    boost::asio::steady_timer FBackoffTimer;
    std::function<void(const std::string&)> FReport;
    TLimits FLimits;
    std::size_t FOpen = 0;     // connections being served; the io_context's thread only
    bool FOutOfDescriptors = false;  // reported, and not yet over
};
