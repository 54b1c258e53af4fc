// The WebSocket client's connection machinery (see WebSocketConnection.h): the io_context, the
// reader thread, the streams and TLS. Built into the WebSocket module off Windows.

#include "platform/websocket/WebSocketConnection.h"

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
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/Text.h"
#include "platform/websocket/TlsSetup.h"
#include "platform/websocket/WebSocketStream.h"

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
constexpr int CloseBadPayload = 1007;
constexpr int CloseTooBig = 1009;

constexpr const char kUnknownError[] = "Unknown error in the WebSocket client";

// A failure of the opening: the code for OnConnected and the reason Connect raises.
struct TOpeningFailure {
    // An HTTP status or a system error number for an opening; as endReason it can also be a close
    // code.
    int code;
    std::string reason;
};

class TAsioConnection final : public TWebSocketConnection {
public:
    TAsioConnection(TWebSocketEvents& client, TWebSocketLookup clientLookup) : events(client), lookup(clientLookup) {}
    ~TAsioConnection() override;

    std::optional<std::string> Connect(const TWebSocketOpening& opening) noexcept override;
    void Disconnect() noexcept override;
    bool Connected() const noexcept override;
    std::optional<std::string> SendText(const std::string& text) noexcept override;
    // The default id matches no running thread, so this is false while no reader has registered
    // itself.
    bool OnReaderThread() const noexcept override { return readerId.load() == std::this_thread::get_id(); }

private:
    // Open to Closing when our side asks for the close, and to Closed from either once the end is
    // reached. Only Open allows sending and delivers messages.
    enum class TState { Closed, Open, Closing };

    TWebSocketEvents& events;
    const TWebSocketLookup lookup;

    asio::io_context io;
    std::unique_ptr<asio::ssl::context> tls;  // of the current connection (wss)
    TCertificateCheck certificateCheck;
    std::unique_ptr<TWebSocketStream> stream;
    beast::flat_buffer readBuffer;
    // The settings the connection was opened with (caller's thread in Connect; read by both).
    std::string peer;  // the URL, for messages
    int connectionTimeout = 60;
    int connectionCloseTimeout = 5;
    std::size_t connectionMaxMessage = 0;

    // Shared between the caller's thread and the reader thread.
    mutable std::mutex mutex;
    TState state = TState::Closed;  // guarded by mutex
    bool readerRunning = false;     // guarded by mutex: the reader runs `io` for this connection
    // Atomic because OnReaderThread reads it without needing the mutex.
    std::atomic<std::thread::id> readerId{};
    std::thread reader;              // started and joined on the caller's thread only

    // Owned by whichever thread runs `io` (the caller's during Connect, the reader's after it).
    struct TPendingWrite {
        // The write works on this string directly, so the entry stays at the front of the queue
        // until its handler has run.
        std::string text;
        std::function<void(const error_code&)> done;
    };
    std::deque<TPendingWrite> writes;
    bool writing = false;
    // closeWanted refuses further writes at once; closeStarted follows when the queued writes are
    // out and the close handshake begins.
    bool closeWanted = false;
    bool closeStarted = false;
    // Decides who reports the end: the read's handler while a read is outstanding, otherwise the
    // close's handler or ForceClose.
    bool readPending = false;
    bool ended = false;
    bool silentEnd = false;  // the end is not reported (a Connect that failed after the opening)
    std::optional<TOpeningFailure> endReason;  // set by ForceClose for the end report
    std::optional<asio::steady_timer> closeTimer;

    std::optional<std::string> Reopen(const TWebSocketOpening& opening);
    std::optional<std::string> Send(const std::string& text);

    // ----- Running the io_context on the caller's thread (Connect, and before the reader) ----

    // Runs handlers until `finished` or `deadline`; at the deadline the socket is closed and the
    // aborted handlers run too, so none outlives the caller's frame. True when in time.
    bool RunUntil(Clock::time_point deadline, const bool& finished) {
        // An io_context that ran out of work stays stopped, and its run functions return at once
        // until restart is called.
        io.restart();
        while (!finished && io.run_one_until(deadline) > 0) {
        }
        // Taken before the remaining handlers run, so an operation that completes only during that
        // drain still counts as late.
        const bool inTime = finished;
        if (!inTime) CloseSocket();
        io.restart();
        // Callers' handlers write to local variables by reference, so they must all have run
        // before this returns. After a time-out the closed socket makes the pending operations
        // complete with an error, which lets this call finish.
        io.run();
        return inTime;
    }

    void CloseSocket() {
        if (!stream) return;
        error_code ignored;
        // Errors are ignored because the socket may already be closed or never have been opened.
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
                events.DataIn(stream->GotBinary() ? 2 : 1, text);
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
        } else if (error == beast::error::timeout) {  // a close the stream started itself, not answered
            End(CloseAbnormal, CloseUnanswered(), true);
        } else if (error.category() == websocket::make_error_code(websocket::error::closed).category() ||
                   error == websocket::condition::protocol_violation) {
            // The code the stream sent in its close: 1007 for a text that is not UTF-8.
            End(error == websocket::error::bad_frame_payload ? CloseBadPayload : CloseProtocolError,
                "The server broke the WebSocket protocol: " + error.message(), true);
        } else if (closeStarted) {
            End(CloseNormal, "Closed by the client", false);
        } else {
            End(CloseAbnormal, "Connection to " + peer + " lost: " + error.message(), true);
        }
    }

    std::string CloseUnanswered() const {
        return "The server did not answer the close within " + IntToStr(connectionCloseTimeout) + " s";
    }

    // Ends the stream once: state Closed, socket closed, then OnError (for a failure),
    // "Connection closed" and OnDisconnected.
    void End(int code, const std::string& description, bool isError) {
        // Several paths can arrive here for one connection, such as a failed read and a failed
        // write; the first one wins and the events fire once.
        if (ended) return;
        ended = true;
        {
            std::lock_guard lock(mutex);
            // Set before the events so that Connected() is already false inside the handlers, and
            // in its own scope because those handlers may lock the mutex again through Connected()
            // or SendText.
            state = TState::Closed;
        }
        // A waiting timer is work for `io`: without the cancel the reader thread would stay in run
        // until the time-out expired.
        if (closeTimer) closeTimer->cancel();
        CloseSocket();
        if (silentEnd) return;
        if (isError) events.Error(code, description);
        events.ConnectionStatus("Connection closed", code, description);
        events.Disconnected(code, description);
    }

    // Closes the socket now; the end is reported with `code` and `reason`.
    void ForceClose(int code, const std::string& reason) {
        if (ended) return;
        // The first reason is kept, so a failure that merely follows from closing the socket
        // doesn't replace it.
        if (!endReason) endReason = TOpeningFailure{code, reason};
        CloseSocket();
        // With an operation outstanding, its aborted handler goes on to report the end. With none,
        // no handler would come, so the end is reported here.
        if (!readPending && !writing && !closeStarted) End(code, reason, true);
    }

    void QueueWrite(std::string text, std::function<void(const error_code&)> done) {
        // `done` may run before QueueWrite returns, so callers must not hold the mutex when their
        // callback can reach an event handler.
        if (ended || closeWanted) {
            done(asio::error::not_connected);
            return;
        }
        writes.push_back({std::move(text), std::move(done)});
        // The stream allows one write at a time; a message queued during a write is started by
        // that write's handler.
        if (!writing) StartNextWrite();
    }

    void StartNextWrite() {
        if (writes.empty()) {
            writing = false;
            // A close requested during the writes waits until here, so messages queued before it
            // go out ahead of the close frame.
            if (closeWanted) StartClose();
            return;
        }
        writing = true;
        stream->AsyncWrite(writes.front().text, [this](const error_code& error, std::size_t) {
            // Moved out first, because pop_front destroys the entry that holds it.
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
            // `writing` is still true here, so a message queued from `done` is only appended and
            // the call below starts it.
            if (done) done(error);
            StartNextWrite();
        });
    }

    // The close handshake, after the writes queued before it; the timer closes the socket when
    // the server doesn't answer within the close time-out.
    void RequestClose() {
        if (ended || closeWanted) return;
        closeWanted = true;
        if (!writing) StartClose();
    }

    void StartClose() {
        if (closeStarted || ended) return;
        closeStarted = true;
        closeTimer.emplace(io);
        closeTimer->expires_after(std::chrono::seconds(connectionCloseTimeout));
        closeTimer->async_wait([this](const error_code& error) {
            if (!error) ForceClose(CloseAbnormal, CloseUnanswered());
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
    std::optional<TOpeningFailure> Open(const TWebSocketURL& target, const std::string& caFile) {
        // One deadline for all steps: with a time-out of 60 s, a lookup that takes 20 s leaves 40
        // s for TCP, TLS and the upgrade together.
        const auto deadline = Clock::now() + std::chrono::seconds(connectionTimeout);
        const std::string timedOut = "Timed out connecting to " + peer + " after " + IntToStr(connectionTimeout) + " s";

        // Names go through the client's lookup (numeric addresses come back as they are).
        const TWebSocketLookupResult found = lookup(target.host, deadline);
        if (!found.error.empty()) return TOpeningFailure{asio::error::invalid_argument, found.error};
        if (!found.inTime) return TOpeningFailure{asio::error::timed_out, timedOut + " (the name lookup did not finish)"};
        std::vector<tcp::endpoint> endpoints;
        for (const auto& text : found.addresses) {
            error_code parseError;
            const auto address = asio::ip::make_address(text, parseError);
            // The resolved addresses become endpoints in the order found, and async_connect tries
            // them in turn until one succeeds.
            if (!parseError) endpoints.emplace_back(address, target.port);
        }
        if (endpoints.empty()) return TOpeningFailure{asio::error::invalid_argument, "No address to connect to for " + peer};

        // Cleared before the new stream gets a reference to it, so nothing from an earlier
        // certificate remains. It is a member because the verification records into it during the
        // handshake.
        certificateCheck = {};
        tls = target.secure ? MakeClientTlsContext(caFile) : nullptr;
        stream = MakeWebSocketStream(io, tls.get(), target.host, certificateCheck, connectionMaxMessage);

        bool finished = false;
        error_code result;
        asio::async_connect(stream->Socket(), endpoints, [&](const error_code& error, const tcp::endpoint&) {
            result = error;
            finished = true;
        });
        // The handlers here capture `result` and `finished` by reference; RunUntil drains `io`
        // before it returns, also on a time-out, so none runs after Open has left.
        if (!RunUntil(deadline, finished)) return TOpeningFailure{asio::error::timed_out, timedOut};
        if (result) return TOpeningFailure{result.value(), "Could not connect to " + peer + ": " + result.message()};
        error_code ignored;
        stream->Socket().set_option(tcp::no_delay(true), ignored);  // events are small: send them now
        events.ConnectionStatus("Connected", 0, "TCP connection to " + peer);

        if (target.secure) {
            finished = false;
            stream->AsyncTlsHandshake([&](const error_code& error) {
                result = error;
                finished = true;
            });
            if (!RunUntil(deadline, finished)) return TOpeningFailure{asio::error::timed_out, timedOut};
            // Both must hold: the handshake succeeded and the verification recorded no failure.
            const bool passed = !result && certificateCheck.firstError.empty();
            bool accept = passed;
            if (certificateCheck.seen) {
                certificateCheck.certificate.status = passed ? "OK" : certificateCheck.firstError;
                // Asked even when the check failed, so the handler sees the certificate and its
                // status. Its answer can only refuse: the two tests before `accept` fail the
                // opening whatever it returned.
                accept = events.ServerAuthentication(certificateCheck.certificate, accept);
            }
            // Tested before `result`, because the recorded failure says more than the handshake's
            // general error. access_denied is the code when the handshake itself reported none.
            if (!certificateCheck.firstError.empty())
                return TOpeningFailure{result ? result.value() : asio::error::access_denied,
                                       "The certificate of " + peer + " failed the check: " + certificateCheck.firstError};
            if (result) return TOpeningFailure{result.value(), "TLS handshake with " + peer + " failed: " + result.message()};
            if (!accept) return TOpeningFailure{asio::error::access_denied, "The certificate of " + peer + " was refused"};
            events.ConnectionStatus("TLS handshake complete", 0, stream->TlsVersion());
        }

        finished = false;
        int httpStatus = 0;
        stream->AsyncHandshake(target.hostHeader, target.target, [&](const error_code& error, int status) {
            result = error;
            httpStatus = status;
            finished = true;
        });
        if (!RunUntil(deadline, finished)) return TOpeningFailure{asio::error::timed_out, timedOut};
        // An HTTP answer other than an upgrade is reported with its own status, so a server
        // answering 403 gives code 403 rather than Beast's error number.
        if (result == websocket::error::upgrade_declined && httpStatus != 0)
            return TOpeningFailure{httpStatus, "The server at " + peer + " refused the WebSocket upgrade with HTTP status " +
                                                   IntToStr(httpStatus)};
        if (result) return TOpeningFailure{result.value(), "WebSocket handshake with " + peer + " failed: " + result.message()};
        return std::nullopt;
    }

    void ResetConnection() {
        // The order matters: the closed socket aborts what is pending, the run lets those handlers
        // finish, and only then do the stream and the context it was made from go.
        CloseSocket();
        io.restart();
        io.run();  // lets aborted handlers finish before their objects go
        stream.reset();
        tls.reset();
        readBuffer.consume(readBuffer.size());
        writes.clear();
        // Back to the initial values, so that the next opening doesn't inherit an ended or closing
        // connection.
        writing = closeWanted = closeStarted = readPending = ended = silentEnd = false;
        endReason.reset();
        closeTimer.reset();
    }

    // Waits for a finished or finishing reader (caller's thread).
    void JoinReader() {
        // The reader locks the mutex while it ends the stream, so this must be called without
        // holding it.
        if (reader.joinable()) reader.join();
        // The system may give a finished thread's id to a new thread, which must not be taken for
        // the reader.
        readerId.store(std::thread::id());
        std::lock_guard lock(mutex);
        readerRunning = false;
    }

};

TAsioConnection::~TAsioConnection() {
    bool running = false;
    {
        std::lock_guard lock(mutex);
        running = readerRunning;
    }
    // The stream belongs to the reader thread while it runs, so the forced close is posted there.
    // It skips the close handshake, which could take the whole time-out.
    if (running) asio::post(io, [this] { ForceClose(CloseAbnormal, "Client destroyed"); });
    JoinReader();
    ResetConnection();
}

bool TAsioConnection::Connected() const noexcept {
    std::lock_guard lock(mutex);
    return state == TState::Open;
}

std::optional<std::string> TAsioConnection::Connect(const TWebSocketOpening& opening) noexcept {
    try {
        return Reopen(opening);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return kUnknownError;
    }
}

// Closes what is open, opens anew and reports the opening (caller's thread).
std::optional<std::string> TAsioConnection::Reopen(const TWebSocketOpening& opening) {
    Disconnect();
    JoinReader();
    ResetConnection();

    peer = opening.url;
    connectionTimeout = opening.timeout;
    connectionCloseTimeout = opening.closeTimeout;
    connectionMaxMessage = opening.maxMessage;
    std::optional<TOpeningFailure> failure;
    try {
        failure = Open(opening.target, opening.caFile);
    } catch (const std::exception& e) {
        failure = TOpeningFailure{asio::error::invalid_argument, e.what()};
    }
    if (failure) {
        ResetConnection();
        events.ConnectionStatus("Connection failed", failure->code, failure->reason);
        if (auto handlerError = events.Connected(failure->code, failure->reason)) return handlerError;
        return failure->reason;
    }

    // A close the stream starts itself (after a fault of the server) ends too, a little after
    // our own close timer would have ended one of ours.
    stream->BoundClosing(std::chrono::seconds(connectionCloseTimeout + 1));
    {
        std::lock_guard lock(mutex);
        state = TState::Open;
    }
    events.ConnectionStatus("WebSocket handshake complete", 0, peer);
    if (auto handlerError = events.Connected(0, "Connected to " + peer)) {
        // The opening failed after all: close politely, without reporting a disconnection.
        {
            std::lock_guard lock(mutex);
            if (state == TState::Open) state = TState::Closing;
        }
        silentEnd = true;
        RequestClose();
        RunUntil(Clock::now() + std::chrono::seconds(connectionCloseTimeout + 1), ended);
        ResetConnection();
        {
            std::lock_guard lock(mutex);
            state = TState::Closed;
        }
        return handlerError;
    }

    std::lock_guard lock(mutex);
    if (state != TState::Open) return std::nullopt;  // OnConnected closed it again
    readerRunning = true;
    StartRead();
    reader = std::thread([this] {
        readerId.store(std::this_thread::get_id());
        std::string why;
        try {
            io.restart();
            io.run();
            return;
        } catch (const std::exception& e) {
            why = e.what();
        } catch (...) {
            why = kUnknownError;
        }
        events.KeepError(why);
        std::lock_guard guard(mutex);
        state = TState::Closed;
    });
    return std::nullopt;
}

void TAsioConnection::Disconnect() noexcept {
    std::unique_lock lock(mutex);
    const bool open = state == TState::Open;
    // From here on Connected() is false and arriving messages are dropped, although the close
    // handshake is still to come.
    if (open) state = TState::Closing;
    if (OnReaderThread()) {  // inside a handler: start the close, the reader ends by itself
        lock.unlock();
        if (open) RequestClose();
        return;
    }
    const bool running = readerRunning;
    lock.unlock();
    if (running) {
        // Posted because the write queue and the close flags belong to the reader thread.
        if (open) asio::post(io, [this] { RequestClose(); });
        // Done even when the stream wasn't open: the reader may still be inside the last handlers,
        // and none may run after this returns.
        JoinReader();
    } else if (open) {  // inside OnConnected: no reader yet, this thread runs the close
        RequestClose();
        io.restart();
        // Runs the close to its end on this thread, firing the events here; the close timer bounds
        // the wait.
        io.run();
    }
}

std::optional<std::string> TAsioConnection::SendText(const std::string& text) noexcept {
    try {
        return Send(text);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return kUnknownError;
    }
}

std::optional<std::string> TAsioConnection::Send(const std::string& text) {
    std::unique_lock lock(mutex);
    if (state != TState::Open) return "Can't send to " + (peer.empty() ? std::string("the server") : peer) + ": not connected";
    if (OnReaderThread()) {
        // Released first, because a failing write can call OnError, whose handler may lock the
        // mutex again through Connected().
        lock.unlock();
        QueueWrite(text, [this](const error_code& error) {
            if (error) events.Error(CloseAbnormal, "Could not send to " + peer + ": " + error.message());
        });
        return std::nullopt;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(connectionTimeout);
    const std::string timedOut = "Timed out sending to " + peer + " after " + IntToStr(connectionTimeout) + " s";
    error_code result;
    if (readerRunning) {
        // Shared with the posted handlers because a caller that times out leaves first; the
        // promise must still exist when the write completes later.
        auto outcome = std::make_shared<std::promise<error_code>>();
        auto future = outcome->get_future();
        // Posted under the mutex, so End can't mark the stream closed between the state check and
        // this post. If the stream ends before the handler runs, QueueWrite answers not_connected
        // and the promise is still fulfilled.
        asio::post(io, [this, text, outcome] {
            QueueWrite(text, [outcome](const error_code& error) { outcome->set_value(error); });
        });
        lock.unlock();
        if (future.wait_until(deadline) != std::future_status::ready) {
            // A message may be partly sent, so the stream can't be used further; if it has ended
            // meanwhile, ForceClose does nothing.
            asio::post(io, [this, timedOut] { ForceClose(asio::error::timed_out, timedOut); });
            return timedOut;
        }
        result = future.get();
    } else {  // inside OnConnected: this thread runs the connection
        lock.unlock();
        bool finished = false;
        // Capturing locals by reference works because RunUntil below leaves no handler pending
        // when it returns.
        QueueWrite(text, [&](const error_code& error) {
            result = error;
            finished = true;
        });
        if (!RunUntil(deadline, finished)) {
            ForceClose(asio::error::timed_out, timedOut);
            return timedOut;
        }
    }
    if (result) return "Could not send to " + peer + ": " + result.message();
    return std::nullopt;
}

}  // namespace

std::unique_ptr<TWebSocketConnection> MakeWebSocketConnection(TWebSocketEvents& events, TWebSocketLookup lookup) {
    // The new object keeps a reference to `events`, which must therefore outlive it.
    return std::make_unique<TAsioConnection>(events, lookup);
}
