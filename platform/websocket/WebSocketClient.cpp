// The client's own side: its settings, its event handlers and the name lookup. The connection
// itself (WebSocketConnection.h) is made at the first Connect; until then nothing of Asio's
// streams, TLS or OpenSSL is loaded, and a client that never connected behaves as a closed one.

#include "platform/websocket/WebSocketClient.h"

#include <boost/asio/ip/address.hpp>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/tcp/HostLookup.h"
#include "platform/tcp/HostName.h"
#include "platform/websocket/WebSocketConnection.h"
#include "platform/websocket/WebSocketModule.h"
#include "platform/websocket/WebSocketURL.h"

namespace {

// An exception_ptr can't be inspected directly, so it is rethrown to reach its message; anything
// not derived from std::exception gets the fixed text.
std::string ErrorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error in an event handler";
    }
}

bool IsNumericAddress(const std::string& text) {
    boost::system::error_code error;
    boost::asio::ip::make_address(text, error);
    return !error;
}

// The connection's name lookup: the one of platform/tcp that every socket uses; names under
// ".invalid" are never looked up.
TWebSocketLookupResult LookUpForConnection(const std::string& host, std::chrono::steady_clock::time_point deadline) noexcept {
    // Three outcomes are possible: addresses filled, inTime false when the lookup gave no answer
    // by the deadline, or error set. The function is noexcept, so the exceptions raised below must
    // end up as text in the result.
    TWebSocketLookupResult result;
    try {
        if (IsNumericAddress(host)) {
            result.addresses.push_back(host);
            return result;
        }
        CheckHostName(host);
        if (InInvalidDomain(host)) throw Exception("Host name not found: " + HostForMessage(host));
        auto addresses = LookUpHostUntil(host, deadline);
        if (!addresses) {
            result.inTime = false;
            return result;
        }
        for (auto& address : *addresses) {
            // The connection builds its endpoints by parsing these texts, so entries that aren't
            // numeric are dropped; if none is left, the lookup counts as failed.
            if (IsNumericAddress(address)) result.addresses.push_back(std::move(address));
        }
        if (result.addresses.empty()) throw Exception("Host name not found: " + HostForMessage(host));
    } catch (...) {
        result.addresses.clear();
        result.error = ErrorText(std::current_exception());
    }
    return result;
}

}  // namespace

struct TWebSocketClient::TImpl final : TWebSocketEvents {
    explicit TImpl(TWebSocketClient& owner) : FOwner(owner) {}

    TWebSocketClient& FOwner;

    // Settings: caller's thread only.
    std::string url;
    TAuthScheme authScheme = TAuthScheme::authNone;
    TAuthScheme proxyAuthScheme = TAuthScheme::authNone;
    TProxySSL proxySSL = TProxySSL::psAutomatic;
    int timeout = 60;
    int closeTimeout = 5;
    std::size_t maxMessage = 16 * 1024 * 1024;
    std::string caFile;

    // Made by the first Connect (caller's thread), before any reader thread exists; destroyed
    // by the client's destructor.
    std::unique_ptr<TWebSocketConnection> connection;

    // Mutable so that the const LastError() can lock it: the message may be written on the reader
    // thread while the caller reads it.
    mutable std::mutex mutex;
    std::string lastError;           // guarded by mutex
    std::atomic<bool> quiet{false};  // set by the destructor: no more events

    // ----- Events (TWebSocketEvents) ----------------------------------------------------------

    // Runs a handler; what it throws goes to OnError. Returns the failure's message, if any.
    template <class Handler, class... Args>
    std::optional<std::string> Fire(const Handler& handler, Args&&... args) noexcept {
        // An unset handler counts as success, so a client without OnConnected can still connect.
        if (quiet || !handler) return std::nullopt;
        try {
            handler(std::forward<Args>(args)...);
            return std::nullopt;
        } catch (...) {
            const std::string message = ErrorText(std::current_exception());
            Error(WSHandlerFailed, message);
            return message;
        }
    }

    std::optional<std::string> Connected(int code, const std::string& description) noexcept override {
        // The only event whose handler failure is passed back: the connection treats a returned
        // message as a reason to fail Connect.
        return Fire(FOwner.OnConnected, code, description);
    }
    void ConnectionStatus(const std::string& event, int code, const std::string& description) noexcept override {
        Fire(FOwner.OnConnectionStatus, event, code, description);
    }
    void DataIn(int format, const std::string& data) noexcept override {
        // A view of the same bytes, not a copy; it holds only as long as `data` does.
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        Fire(FOwner.OnDataIn, format, data, bytes, true, true);
    }
    void Disconnected(int code, const std::string& description) noexcept override {
        Fire(FOwner.OnDisconnected, code, description);
    }
    void Error(int code, const std::string& description) noexcept override {
        // Fire isn't used here because it reports failures through Error: an OnError that throws
        // would be called again for its own exception.
        if (quiet || !FOwner.OnError) return;
        try {
            FOwner.OnError(code, description);
        } catch (...) {
            KeepError(ErrorText(std::current_exception()));
        }
    }
    bool ServerAuthentication(const TServerCertificate& certificate, bool accept) noexcept override {
        // `accept` is passed as an lvalue, so the handler changes this very variable. Without a
        // handler it comes back unchanged; if the handler throws, the value it had reached counts.
        Fire(FOwner.OnSSLServerAuthentication, certificate, accept);
        return accept;
    }
    void KeepError(const std::string& message) noexcept override {
        std::lock_guard lock(mutex);
        lastError = message;
    }
};

TWebSocketClient::TWebSocketClient() : FImpl(std::make_unique<TImpl>(*this)) {}

TWebSocketClient::~TWebSocketClient() {
    // Set before the connection goes, so that the end of the stream fires nothing. The reset is
    // done here, while FImpl and the handlers still exist, because the reader thread uses both
    // until it is joined.
    FImpl->quiet = true;
    FImpl->connection.reset();  // closes at once and joins the reader thread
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

int TWebSocketClient::CloseTimeout() const { return FImpl->closeTimeout; }

void TWebSocketClient::SetCloseTimeout(int seconds) {
    if (seconds <= 0) throw Exception("Invalid close time-out " + IntToStr(seconds) + " s: must be more than 0");
    FImpl->closeTimeout = seconds;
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

bool TWebSocketClient::Connected() const { return FImpl->connection && FImpl->connection->Connected(); }

void TWebSocketClient::SetConnected(bool value) {
    // A stream that is still closing already counts as not connected, so false does nothing then,
    // while true goes on to Connect.
    if (value == Connected()) return;
    if (value)
        Connect();
    else
        Disconnect();
}

void TWebSocketClient::Connect() {
    TImpl& impl = *FImpl;
    if (impl.connection && impl.connection->OnReaderThread())
        throw Exception("Connect can't be called from the WebSocket client's own events");
    Disconnect();
    TWebSocketOpening opening{impl.url,        ParseWebSocketURL(impl.url), impl.timeout, impl.closeTimeout,
                              impl.maxMessage, impl.caFile};
    if (!impl.connection) impl.connection = OpenWebSocketConnection(impl, &LookUpForConnection);
    if (auto failure = impl.connection->Connect(opening)) throw Exception(*failure);
}

void TWebSocketClient::Disconnect() {
    if (FImpl->connection) FImpl->connection->Disconnect();
}

void TWebSocketClient::SendText(const std::string& text) {
    if (!FImpl->connection) throw Exception("Can't send to the server: not connected");
    if (auto failure = FImpl->connection->SendText(text)) throw Exception(*failure);
}
