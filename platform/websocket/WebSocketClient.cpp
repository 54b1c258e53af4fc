#include "platform/websocket/WebSocketClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/error.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/tcp/HostLookup.h"
#include "platform/tcp/HostName.h"
#include "platform/websocket/TlsSetup.h"
#include "platform/websocket/WebSocketStream.h"
#include "platform/websocket/WebSocketURL.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

constexpr int CloseNormal = 1000;
constexpr int CloseNoStatus = 1005;
constexpr int CloseAbnormal = 1006;
constexpr int CloseProtocolError = 1002;
constexpr int CloseTooBig = 1009;

std::string ErrorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error in an event handler";
    }
}

// A failure of the opening: the code for OnConnected and the reason Connect raises.
struct TOpeningFailure {
    int code;
    std::string reason;
};

}  // namespace

struct TWebSocketClient::TImpl {
    enum class TState { Closed, Open, Closing };

    explicit TImpl(TWebSocketClient& owner) : FOwner(owner) {}

    TWebSocketClient& FOwner;

    // Settings: caller's thread only.
    std::string url;
    TAuthScheme authScheme = TAuthScheme::authNone;
    TAuthScheme proxyAuthScheme = TAuthScheme::authNone;
    TProxySSL proxySSL = TProxySSL::psAutomatic;
    int timeout = 60;
    std::size_t maxMessage = 16 * 1024 * 1024;
    std::string caFile;

    asio::io_context io;
    std::unique_ptr<asio::ssl::context> tls;  // of the current connection (wss)
    TCertificateCheck certificateCheck;
    std::unique_ptr<TWebSocketStream> stream;
    beast::flat_buffer readBuffer;
    std::string peer;  // the URL, for messages
    // The settings a connection was opened with (the reader thread reads these, never the above).
    int connectionTimeout = 60;
    std::size_t connectionMaxMessage = 0;

    // Shared between the caller's thread and the reader thread.
    mutable std::mutex mutex;
    TState state = TState::Closed;  // guarded by mutex
    bool readerRunning = false;     // guarded by mutex: the reader runs `io` for this connection
    std::string lastError;          // guarded by mutex
    std::atomic<bool> quiet{false};  // set by the destructor: no more events
    std::atomic<std::thread::id> readerId{};
    std::thread reader;              // started and joined on the caller's thread only

    // Owned by whichever thread runs `io` (the caller's during Connect, the reader's after it).
    struct TPendingWrite {
        std::string text;
        std::function<void(const error_code&)> done;
    };
    std::deque<TPendingWrite> writes;
    bool writing = false;
    bool closeWanted = false;
    bool closeStarted = false;
    bool readPending = false;
    bool ended = false;
    bool silentEnd = false;  // the end is not reported (a Connect that failed after the opening)
    std::optional<TOpeningFailure> endReason;  // set by ForceClose for the end report
    std::optional<asio::steady_timer> closeTimer;

    bool OnReaderThread() const { return readerId.load() == std::this_thread::get_id(); }

    // ----- Events ------------------------------------------------------------------------

    void FireError(int code, const std::string& description) {
        if (quiet || !FOwner.OnError) return;
        try {
            FOwner.OnError(code, description);
        } catch (...) {
            std::lock_guard lock(mutex);
            lastError = ErrorText(std::current_exception());
        }
    }

    // Runs a handler; what it throws goes to OnError. Returns the failure's message, if any.
    template <class Handler, class... Args>
    std::optional<std::string> Fire(const Handler& handler, Args&&... args) {
        if (quiet || !handler) return std::nullopt;
        try {
            handler(std::forward<Args>(args)...);
            return std::nullopt;
        } catch (...) {
            const std::string message = ErrorText(std::current_exception());
            FireError(WSHandlerFailed, message);
            return message;
        }
    }

    void FireStatus(const std::string& event, int code, const std::string& description) {
        Fire(FOwner.OnConnectionStatus, event, code, description);
    }

    // ----- Running the io_context on the caller's thread (Connect, and before the reader) ----

    // Runs handlers until `finished` or `deadline`; at the deadline the socket is closed and the
    // aborted handlers run too, so none outlives the caller's frame. True when in time.
    bool RunUntil(Clock::time_point deadline, const bool& finished) {
        io.restart();
        while (!finished && io.run_one_until(deadline) > 0) {
        }
        const bool inTime = finished;
        if (!inTime) CloseSocket();
        io.restart();
        io.run();
        return inTime;
    }

    void CloseSocket() {
        if (!stream) return;
        error_code ignored;
        stream->Socket().cancel(ignored);
        stream->Socket().close(ignored);
    }

    // ----- The open stream (on the thread that runs io) --------------------------------------

    void StartRead() {
        readPending = true;
        stream->AsyncRead(readBuffer, [this](const error_code& error, std::size_t) { OnRead(error); });
    }

    void OnRead(const error_code& error) {
        readPending = false;
        if (!error) {
            const auto data = readBuffer.cdata();
            const std::string text(static_cast<const char*>(data.data()), data.size());
            readBuffer.consume(readBuffer.size());
            bool open = false;
            {
                std::lock_guard lock(mutex);
                open = state == TState::Open;
            }
            if (open) {  // what arrives once our close started is not delivered
                const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                Fire(FOwner.OnDataIn, stream->GotBinary() ? 2 : 1, text, bytes, true, true);
            }
            if (!ended && !closeStarted) StartRead();
            return;
        }
        if (endReason) {
            End(endReason->code, endReason->reason, true);
        } else if (error == websocket::error::closed) {
            const int code = stream->CloseCode() != 0 ? stream->CloseCode() : CloseNoStatus;
            const std::string why = stream->CloseReason();
            End(code, (closeStarted ? "Closed by the client" : "Closed by the server") + (why.empty() ? "" : ": " + why),
                false);
        } else if (error == websocket::error::message_too_big) {
            End(CloseTooBig, "A message larger than " + IntToStr(static_cast<std::int64_t>(connectionMaxMessage)) +
                                 " bytes arrived; the stream is closed",
                true);
        } else if (error.category() == websocket::make_error_code(websocket::error::closed).category() ||
                   error == websocket::condition::protocol_violation) {
            End(CloseProtocolError, "The server broke the WebSocket protocol: " + error.message(), true);
        } else if (closeStarted) {
            End(CloseNormal, "Closed by the client", false);
        } else {
            End(CloseAbnormal, "Connection to " + peer + " lost: " + error.message(), true);
        }
    }

    // Ends the stream once: state Closed, socket closed, then OnError (for a failure),
    // "Connection closed" and OnDisconnected.
    void End(int code, const std::string& description, bool isError) {
        if (ended) return;
        ended = true;
        {
            std::lock_guard lock(mutex);
            state = TState::Closed;
        }
        if (closeTimer) closeTimer->cancel();
        CloseSocket();
        if (silentEnd) return;
        if (isError) FireError(code, description);
        FireStatus("Connection closed", code, description);
        Fire(FOwner.OnDisconnected, code, description);
    }

    // Closes the socket now; the end is reported with `code` and `reason`.
    void ForceClose(int code, const std::string& reason) {
        if (ended) return;
        if (!endReason) endReason = TOpeningFailure{code, reason};
        CloseSocket();
        if (!readPending && !writing && !closeStarted) End(code, reason, true);
    }

    void QueueWrite(std::string text, std::function<void(const error_code&)> done) {
        if (ended || closeWanted) {
            done(asio::error::not_connected);
            return;
        }
        writes.push_back({std::move(text), std::move(done)});
        if (!writing) StartNextWrite();
    }

    void StartNextWrite() {
        if (writes.empty()) {
            writing = false;
            if (closeWanted) StartClose();
            return;
        }
        writing = true;
        stream->AsyncWrite(writes.front().text, [this](const error_code& error, std::size_t) {
            auto done = std::move(writes.front().done);
            writes.pop_front();
            if (error) {
                writing = false;
                for (auto& pending : writes) pending.done(error);
                writes.clear();
                if (done) done(error);
                ForceClose(CloseAbnormal, "Could not send to " + peer + ": " + error.message());
                return;
            }
            if (done) done(error);
            StartNextWrite();
        });
    }

    // The close handshake, after the writes queued before it; the timer closes the socket when
    // the server doesn't answer within the time-out.
    void RequestClose() {
        if (ended || closeWanted) return;
        closeWanted = true;
        if (!writing) StartClose();
    }

    void StartClose() {
        if (closeStarted || ended) return;
        closeStarted = true;
        closeTimer.emplace(io);
        closeTimer->expires_after(std::chrono::seconds(connectionTimeout));
        closeTimer->async_wait([this](const error_code& error) {
            if (!error)
                ForceClose(CloseAbnormal, "The server did not answer the close within " + IntToStr(connectionTimeout) + " s");
        });
        stream->AsyncClose([this](const error_code& error) {
            // With a read pending, the read reports the end; otherwise this is the end.
            if (readPending) return;
            if (endReason) {
                End(endReason->code, endReason->reason, true);
            } else {
                const int code = stream->CloseCode() != 0 ? stream->CloseCode() : CloseNoStatus;
                End(error && error != websocket::error::closed ? CloseAbnormal : code, "Closed by the client", false);
            }
        });
    }

    // ----- Opening (caller's thread) ---------------------------------------------------------

    // Resolution, TCP, TLS and the upgrade, bounded by one deadline. Fills `stream`.
    std::optional<TOpeningFailure> Open(const TWebSocketURL& target) {
        const auto deadline = Clock::now() + std::chrono::seconds(timeout);
        const std::string timedOut = "Timed out connecting to " + peer + " after " + IntToStr(timeout) + " s";

        std::vector<tcp::endpoint> endpoints;
        error_code parseError;
        const auto numeric = asio::ip::make_address(target.host, parseError);
        if (!parseError) {
            endpoints.emplace_back(numeric, target.port);
        } else {
            CheckHostName(target.host);
            if (InInvalidDomain(target.host)) throw Exception("Host name not found: " + HostForMessage(target.host));
            const auto addresses = LookUpHostUntil(target.host, deadline);
            if (!addresses) return TOpeningFailure{asio::error::timed_out, timedOut + " (the name lookup did not finish)"};
            for (const auto& text : *addresses) {
                const auto address = asio::ip::make_address(text, parseError);
                if (!parseError) endpoints.emplace_back(address, target.port);
            }
            if (endpoints.empty()) throw Exception("Host name not found: " + HostForMessage(target.host));
        }

        certificateCheck = {};
        tls = target.secure ? MakeClientTlsContext(caFile) : nullptr;
        stream = MakeWebSocketStream(io, tls.get(), target.host, certificateCheck, connectionMaxMessage);

        bool finished = false;
        error_code result;
        asio::async_connect(stream->Socket(), endpoints, [&](const error_code& error, const tcp::endpoint&) {
            result = error;
            finished = true;
        });
        if (!RunUntil(deadline, finished)) return TOpeningFailure{asio::error::timed_out, timedOut};
        if (result) return TOpeningFailure{result.value(), "Could not connect to " + peer + ": " + result.message()};
        error_code ignored;
        stream->Socket().set_option(tcp::no_delay(true), ignored);  // events are small: send them now
        FireStatus("Connected", 0, "TCP connection to " + peer);

        if (target.secure) {
            finished = false;
            stream->AsyncTlsHandshake([&](const error_code& error) {
                result = error;
                finished = true;
            });
            if (!RunUntil(deadline, finished)) return TOpeningFailure{asio::error::timed_out, timedOut};
            const bool passed = !result && certificateCheck.firstError.empty();
            bool accept = passed;
            if (certificateCheck.seen) {
                certificateCheck.certificate.status = passed ? "OK" : certificateCheck.firstError;
                Fire(FOwner.OnSSLServerAuthentication, certificateCheck.certificate, accept);
            }
            if (!certificateCheck.firstError.empty())
                return TOpeningFailure{result ? result.value() : asio::error::access_denied,
                                       "The certificate of " + peer + " failed the check: " + certificateCheck.firstError};
            if (result) return TOpeningFailure{result.value(), "TLS handshake with " + peer + " failed: " + result.message()};
            if (!accept) return TOpeningFailure{asio::error::access_denied, "The certificate of " + peer + " was refused"};
            FireStatus("TLS handshake complete", 0, stream->TlsVersion());
        }

        finished = false;
        int httpStatus = 0;
        stream->AsyncHandshake(target.hostHeader, target.target, [&](const error_code& error, int status) {
            result = error;
            httpStatus = status;
            finished = true;
        });
        if (!RunUntil(deadline, finished)) return TOpeningFailure{asio::error::timed_out, timedOut};
        if (result == websocket::error::upgrade_declined && httpStatus != 0)
            return TOpeningFailure{httpStatus, "The server at " + peer + " refused the WebSocket upgrade with HTTP status " +
                                                   IntToStr(httpStatus)};
        if (result) return TOpeningFailure{result.value(), "WebSocket handshake with " + peer + " failed: " + result.message()};
        return std::nullopt;
    }

    void ResetConnection() {
        CloseSocket();
        io.restart();
        io.run();  // lets aborted handlers finish before their objects go
        stream.reset();
        tls.reset();
        readBuffer.consume(readBuffer.size());
        writes.clear();
        writing = closeWanted = closeStarted = readPending = ended = silentEnd = false;
        endReason.reset();
        closeTimer.reset();
    }

    // Waits for a finished or finishing reader (caller's thread).
    void JoinReader() {
        if (reader.joinable()) reader.join();
        readerId.store(std::thread::id());
        std::lock_guard lock(mutex);
        readerRunning = false;
    }
};

TWebSocketClient::TWebSocketClient() : FImpl(std::make_unique<TImpl>(*this)) {}

TWebSocketClient::~TWebSocketClient() {
    FImpl->quiet = true;
    bool running = false;
    {
        std::lock_guard lock(FImpl->mutex);
        running = FImpl->readerRunning;
    }
    if (running) {
        asio::post(FImpl->io, [impl = FImpl.get()] { impl->ForceClose(CloseAbnormal, "Client destroyed"); });
    }
    FImpl->JoinReader();
    FImpl->ResetConnection();
}

std::string TWebSocketClient::URL() const { return FImpl->url; }
void TWebSocketClient::SetURL(const std::string& url) { FImpl->url = url; }
TAuthScheme TWebSocketClient::AuthScheme() const { return FImpl->authScheme; }
void TWebSocketClient::SetAuthScheme(TAuthScheme scheme) { FImpl->authScheme = scheme; }
TAuthScheme TWebSocketClient::ProxyAuthScheme() const { return FImpl->proxyAuthScheme; }
void TWebSocketClient::SetProxyAuthScheme(TAuthScheme scheme) { FImpl->proxyAuthScheme = scheme; }
TProxySSL TWebSocketClient::ProxySSL() const { return FImpl->proxySSL; }
void TWebSocketClient::SetProxySSL(TProxySSL mode) { FImpl->proxySSL = mode; }
int TWebSocketClient::Timeout() const { return FImpl->timeout; }

void TWebSocketClient::SetTimeout(int seconds) {
    if (seconds <= 0) throw Exception("Invalid time-out " + IntToStr(seconds) + " s: must be more than 0");
    FImpl->timeout = seconds;
}

std::size_t TWebSocketClient::MaxMessageSize() const { return FImpl->maxMessage; }

void TWebSocketClient::SetMaxMessageSize(std::size_t bytes) {
    if (bytes == 0) throw Exception("Invalid message size limit 0: must be more than 0");
    FImpl->maxMessage = bytes;
}

std::string TWebSocketClient::CAFile() const { return FImpl->caFile; }
void TWebSocketClient::SetCAFile(const std::string& path) { FImpl->caFile = path; }

std::string TWebSocketClient::LastError() const {
    std::lock_guard lock(FImpl->mutex);
    return FImpl->lastError;
}

bool TWebSocketClient::Connected() const {
    std::lock_guard lock(FImpl->mutex);
    return FImpl->state == TImpl::TState::Open;
}

void TWebSocketClient::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value)
        Connect();
    else
        Disconnect();
}

void TWebSocketClient::Connect() {
    TImpl& impl = *FImpl;
    if (impl.OnReaderThread()) throw Exception("Connect can't be called from the WebSocket client's own events");
    Disconnect();
    impl.JoinReader();
    impl.ResetConnection();

    const TWebSocketURL target = ParseWebSocketURL(impl.url);
    impl.peer = impl.url;
    impl.connectionTimeout = impl.timeout;
    impl.connectionMaxMessage = impl.maxMessage;
    std::optional<TOpeningFailure> failure;
    try {
        failure = impl.Open(target);
    } catch (const std::exception& e) {
        failure = TOpeningFailure{asio::error::invalid_argument, e.what()};
    }
    if (failure) {
        impl.ResetConnection();
        impl.FireStatus("Connection failed", failure->code, failure->reason);
        if (auto handlerError = impl.Fire(OnConnected, failure->code, failure->reason)) throw Exception(*handlerError);
        throw Exception(failure->reason);
    }

    {
        std::lock_guard lock(impl.mutex);
        impl.state = TImpl::TState::Open;
    }
    impl.FireStatus("WebSocket handshake complete", 0, impl.peer);
    if (auto handlerError = impl.Fire(OnConnected, 0, "Connected to " + impl.peer)) {
        // The opening failed after all: close politely, without reporting a disconnection.
        {
            std::lock_guard lock(impl.mutex);
            if (impl.state == TImpl::TState::Open) impl.state = TImpl::TState::Closing;
        }
        impl.silentEnd = true;
        impl.RequestClose();
        impl.RunUntil(Clock::now() + std::chrono::seconds(impl.connectionTimeout + 1), impl.ended);
        impl.ResetConnection();
        {
            std::lock_guard lock(impl.mutex);
            impl.state = TImpl::TState::Closed;
        }
        throw Exception(*handlerError);
    }

    std::lock_guard lock(impl.mutex);
    if (impl.state != TImpl::TState::Open) return;  // OnConnected closed it again
    impl.readerRunning = true;
    impl.StartRead();
    impl.reader = std::thread([&impl] {
        impl.readerId.store(std::this_thread::get_id());
        try {
            impl.io.restart();
            impl.io.run();
        } catch (...) {
            std::lock_guard guard(impl.mutex);
            impl.lastError = ErrorText(std::current_exception());
            impl.state = TImpl::TState::Closed;
        }
    });
}

void TWebSocketClient::Disconnect() {
    TImpl& impl = *FImpl;
    std::unique_lock lock(impl.mutex);
    const bool open = impl.state == TImpl::TState::Open;
    if (open) impl.state = TImpl::TState::Closing;
    if (impl.OnReaderThread()) {  // inside a handler: start the close, the reader ends by itself
        lock.unlock();
        if (open) impl.RequestClose();
        return;
    }
    const bool running = impl.readerRunning;
    lock.unlock();
    if (running) {
        if (open) asio::post(impl.io, [&impl] { impl.RequestClose(); });
        impl.JoinReader();
    } else if (open) {  // inside OnConnected: no reader yet, this thread runs the close
        impl.RequestClose();
        impl.io.restart();
        impl.io.run();
    }
}

void TWebSocketClient::SendText(const std::string& text) {
    TImpl& impl = *FImpl;
    std::unique_lock lock(impl.mutex);
    if (impl.state != TImpl::TState::Open) throw Exception("Can't send to " + (impl.peer.empty() ? std::string("the server") : impl.peer) + ": not connected");
    if (impl.OnReaderThread()) {
        lock.unlock();
        impl.QueueWrite(text, [&impl](const error_code& error) {
            if (error) impl.FireError(CloseAbnormal, "Could not send to " + impl.peer + ": " + error.message());
        });
        return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(impl.connectionTimeout);
    const std::string timedOut = "Timed out sending to " + impl.peer + " after " + IntToStr(impl.connectionTimeout) + " s";
    error_code result;
    if (impl.readerRunning) {
        auto outcome = std::make_shared<std::promise<error_code>>();
        auto future = outcome->get_future();
        asio::post(impl.io, [&impl, text, outcome] {
            impl.QueueWrite(text, [outcome](const error_code& error) { outcome->set_value(error); });
        });
        lock.unlock();
        if (future.wait_until(deadline) != std::future_status::ready) {
            asio::post(impl.io, [&impl, timedOut] { impl.ForceClose(asio::error::timed_out, timedOut); });
            throw Exception(timedOut);
        }
        result = future.get();
    } else {  // inside OnConnected: this thread runs the connection
        lock.unlock();
        bool finished = false;
        impl.QueueWrite(text, [&](const error_code& error) {
            result = error;
            finished = true;
        });
        if (!impl.RunUntil(deadline, finished)) {
            impl.ForceClose(asio::error::timed_out, timedOut);
            throw Exception(timedOut);
        }
    }
    if (result) throw Exception("Could not send to " + impl.peer + ": " + result.message());
}
