#pragma once
// What TWebSocketClient and its connection machinery speak to each other. The machinery (the
// io_context, the reader thread, the streams and TLS, on Boost.Beast and OpenSSL) is built as a
// module that the client's first Connect opens (WebSocketModule.h), so a program that never
// opens a stream never maps OpenSSL. Every Asio object lives on the connection's side; the
// client passes only settings, texts and plain values. No exception crosses between the two:
// each side catches its own and hands over messages.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketURL.h"

// The client's side of the events. Each call runs the matching handler of the client (on the
// thread that calls it, as WebSocketClient.h says) and never throws: what a handler throws goes
// to OnError (code WSHandlerFailed) and, for those that return it, comes back as its message.
// After the client's destructor started, nothing is fired.
class TWebSocketEvents {
public:
    virtual std::optional<std::string> Connected(int code, const std::string& description) noexcept = 0;
    virtual void ConnectionStatus(const std::string& event, int code, const std::string& description) noexcept = 0;
    // `format` 1 text, 2 binary; `data` the whole message.
    virtual void DataIn(int format, const std::string& data) noexcept = 0;
    virtual void Disconnected(int code, const std::string& description) noexcept = 0;
    // OnError; what OnError itself throws is kept as LastError().
    virtual void Error(int code, const std::string& description) noexcept = 0;
    // OnSSLServerAuthentication: whether the certificate is accepted, `accept` going in.
    virtual bool ServerAuthentication(const TWebSocketClient::TServerCertificate& certificate, bool accept) noexcept = 0;
    // Keeps `message` as LastError() (a failure of the reader thread itself).
    virtual void KeepError(const std::string& message) noexcept = 0;

protected:
    ~TWebSocketEvents() = default;
};

// The addresses to try for a host, as the client's own name lookup (platform/tcp/HostLookup.h,
// the one every socket of the program uses, test seam included) found them.
struct TWebSocketLookupResult {
    bool inTime = true;                  // false: the deadline passed before the lookup finished
    std::vector<std::string> addresses;  // numeric ("127.0.0.1", "::1"), at least one on success
    std::string error;                   // why the host doesn't resolve; empty on success
};
// Runs on the thread that opens the connection; never throws.
using TWebSocketLookup = TWebSocketLookupResult (*)(const std::string& host,
                                                    std::chrono::steady_clock::time_point deadline) noexcept;

// What one opening uses: the client's settings at the time of Connect.
struct TWebSocketOpening {
    std::string url;         // as set, for messages
    TWebSocketURL target;    // its parts (already checked)
    int timeout = 60;        // seconds
    int closeTimeout = 5;    // seconds
    std::size_t maxMessage = 0;
    std::string caFile;
};

// One connection at a time, reopened by each Connect; the methods mirror the client's, with its
// thread rules, and report failures as the message the client raises instead of throwing.
class TWebSocketConnection {
public:
    // Closes at once, firing no event, and joins the reader thread.
    virtual ~TWebSocketConnection() = default;
    // Closes an open stream first, then opens. Nothing on success, else the message to raise.
    virtual std::optional<std::string> Connect(const TWebSocketOpening& opening) noexcept = 0;
    virtual void Disconnect() noexcept = 0;
    virtual bool Connected() const noexcept = 0;
    // Nothing on success (or once queued, from the reader thread), else the message to raise.
    virtual std::optional<std::string> SendText(const std::string& text) noexcept = 0;
    // Whether the calling thread is this connection's reader thread.
    virtual bool OnReaderThread() const noexcept = 0;
};

// The machinery (WebSocketConnection.cpp), reporting to `events`, which must outlive it, and
// resolving names with `lookup`.
std::unique_ptr<TWebSocketConnection> MakeWebSocketConnection(TWebSocketEvents& events, TWebSocketLookup lookup);
