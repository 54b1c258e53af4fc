#pragma once
// One WebSocket connection over TCP or TLS behind one interface, so that the client's logic is
// written once. Asynchronous operations only; each is started, and its completion runs, on the
// thread that runs the io_context at the time. At most one read and one write (a close counts as
// a write) may be pending at once.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

struct TCertificateCheck;

class TWebSocketStream {
public:
    using Done = std::function<void(const boost::system::error_code&)>;
    using Transferred = std::function<void(const boost::system::error_code&, std::size_t)>;

    virtual ~TWebSocketStream() = default;
    virtual boost::asio::ip::tcp::socket& Socket() = 0;
    // The TLS handshake; completes at once without error on a plain connection.
    virtual void AsyncTlsHandshake(Done done) = 0;
    // The WebSocket upgrade; `httpStatus` is the status of the server's answer (0 when none came).
    virtual void AsyncHandshake(const std::string& hostHeader, const std::string& target,
                                std::function<void(const boost::system::error_code&, int httpStatus)> done) = 0;
    // One whole message into `buffer` (fragments joined, at most the maximum size).
    virtual void AsyncRead(boost::beast::flat_buffer& buffer, Transferred done) = 0;
    // One text message in one frame; `text` must stay alive until `done` runs.
    virtual void AsyncWrite(const std::string& text, Transferred done) = 0;
    // The close handshake with code 1000.
    virtual void AsyncClose(Done done) = 0;
    // Once open: every close, also one the stream starts itself after a protocol fault, ends
    // within `limit` (the pending operations then fail with beast::error::timeout).
    virtual void BoundClosing(std::chrono::seconds limit) = 0;
    virtual bool GotBinary() const = 0;
    // The TLS version in use ("TLSv1.3"); empty on a plain connection.
    virtual std::string TlsVersion() const = 0;
    // The close frame the server sent: code 0 when none arrived or it held no code.
    virtual int CloseCode() const = 0;
    virtual std::string CloseReason() const = 0;
};

// `tls` null: ws://. Otherwise wss:// to `host`, checked as TlsSetup.h says, recording into
// `check` (which must outlive the stream). Messages above `maxMessage` bytes fail the read.
std::unique_ptr<TWebSocketStream> MakeWebSocketStream(boost::asio::io_context& io, boost::asio::ssl::context* tls,
                                                      const std::string& host, TCertificateCheck& check,
                                                      std::size_t maxMessage);
