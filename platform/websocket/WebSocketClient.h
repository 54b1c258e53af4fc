#pragma once
// WebSocket client (ws:// and wss://) for a server's event stream, on Boost.Beast.
//
// Text and binary messages are delivered whole: the fragments of one message are joined before
// OnDataIn sees it. A message larger than MaxMessageSize() closes the stream (close code 1009)
// with OnError, then OnDisconnected.
//
// wss: OpenSSL with the system's trust store (on Windows the certificates of its "ROOT" store)
// plus CAFile() when set. The server's certificate
// chain and its host name (or IP address) are always verified; nothing turns that off.
// Connections are direct: there is no proxy, and the authentication settings are kept only for
// callers that set them (this client sends no credentials).
//
// Off Windows the connection machinery (Beast, OpenSSL) is a module that the first Connect opens
// (WebSocketModule.h); a client that never connected loads nothing and behaves as a closed one.
// Connect raises Exception with the loader's reason when the module can't be loaded.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum class TAuthScheme { authBasic, authDigest, authProprietary, authNone, authNtlm, authNegotiate, authOAuth };
enum class TProxySSL { psAutomatic, psAlways, psNever, psTunnel };

// Codes given to OnConnected, OnError and OnDisconnected besides 0 (success):
//   - an HTTP status (100-599) when the server refused the WebSocket handshake;
//   - a WebSocket close code (1000-4999) for a stream that ended or failed after the opening:
//     the server's close code, 1005 when its close frame carried none, 1006 when the connection
//     dropped without a close frame or the server did not answer a close in time, 1009 for a
//     message over MaxMessageSize(), 1007 for a text that is not UTF-8 and 1002 for any other
//     frame that breaks the protocol (these three are also the code of the close the client
//     sends, and OnError carries the fault before OnDisconnected);
//   - the system's error number for a transport or TLS failure (ETIMEDOUT for a time-out);
//   - WSHandlerFailed for an exception thrown by an event handler (OnError only).
constexpr int WSHandlerFailed = 10000;

// One connection at a time.
//
// Threads. The owner calls every method from one thread (the caller's thread), except that the
// event handlers may call Connected(), SetConnected(false), Disconnect() and SendText() too.
//   - Connect runs on the caller's thread and fires OnConnectionStatus, OnSSLServerAuthentication
//     and then OnConnected there, inside Connect, before it returns.
//   - Once Connect has returned, a reader thread owned by this client receives the stream and
//     fires OnDataIn, OnConnectionStatus, OnError and OnDisconnected on that thread, one at a time,
//     in the order things happened.
//   - Disconnect (from the caller's thread) and the destructor end the reader thread and wait for
//     it: no handler runs once they have returned. Called from inside a handler, Disconnect only
//     starts the close and returns; the reader ends by itself after the handler.
//   - A stream that ends while Connect is still running (closed from inside OnConnected, or a
//     send there that failed) reports its end on the caller's thread, inside Connect.
//   - The client must not be destroyed from inside its own handlers.
//
// Handler errors. An exception thrown by a handler on the reader thread never leaves it: it is
// reported through OnError (code WSHandlerFailed, the exception's message). One thrown by
// OnError itself is only kept as LastError(). An exception thrown by OnConnected is reported the
// same way and also fails Connect: the connection is closed and Connect raises that message.
class TWebSocketClient {
public:
    TWebSocketClient();
    ~TWebSocketClient();  // closes at once, firing no event, and joins the reader thread
    TWebSocketClient(const TWebSocketClient&) = delete;
    TWebSocketClient& operator=(const TWebSocketClient&) = delete;

    // "ws://host[:port]/path[?query]" or "wss://..." (port 80 or 443 when left out; an IPv6
    // address in brackets). Checked by Connect, which raises Exception for any other form, for
    // user information ("@"), a fragment, spaces or control characters. Names are resolved by
    // the lookup of platform/tcp/HostLookup.h; names under ".invalid" are never looked up.
    std::string URL() const;
    void SetURL(const std::string& url);

    TAuthScheme AuthScheme() const;
    void SetAuthScheme(TAuthScheme scheme);
    TAuthScheme ProxyAuthScheme() const;
    void SetProxyAuthScheme(TAuthScheme scheme);
    TProxySSL ProxySSL() const;
    void SetProxySSL(TProxySSL mode);

    // Seconds, > 0: bounds Connect as a whole (lookup, TCP, TLS and WebSocket handshakes) and each
    // SendText. Initially 60. Applies from the next Connect. Raises Exception for <= 0.
    int Timeout() const;
    void SetTimeout(int seconds);
    // Seconds, > 0: how long a close handshake waits for the server's answer (Disconnect's, and
    // the closing of a Connect whose OnConnected failed); then the socket is closed. Initially 5.
    // A close the stream sends itself after a fault of the server never waits for the server.
    // Applies from the next Connect. Raises Exception for <= 0.
    int CloseTimeout() const;
    void SetCloseTimeout(int seconds);
    // Bytes, > 0: the largest message accepted. Initially 16 MiB. Applies from the next Connect.
    std::size_t MaxMessageSize() const;
    void SetMaxMessageSize(std::size_t bytes);
    // PEM file of CAs trusted besides the system's store (a private CA, the tests' CA); empty:
    // the system's store alone. Applies from the next Connect.
    std::string CAFile() const;
    void SetCAFile(const std::string& path);

    // Opens the stream to URL(): blocks at most Timeout() seconds. Closes an open stream first
    // (firing OnDisconnected on the reader thread, joined before the new opening starts). Fires
    // OnConnected(0, ...) once the WebSocket handshake succeeded, or OnConnected(code, reason)
    // when the opening failed, and then raises Exception with the reason. See "Handler errors".
    void Connect();
    // Closes the stream with a close handshake (code 1000), bounded by CloseTimeout(): when the
    // server doesn't answer in time the socket is closed, with OnError and OnDisconnected (1006). A pending read ends with the close:
    // messages the server sends after it are not delivered. Fires OnDisconnected (on the reader
    // thread) before it returns. Nothing when the stream is not open.
    void Disconnect();
    // Whether the stream is open. It turns false as soon as the stream ends, whoever ended it,
    // before OnDisconnected fires. SetConnected(true) is Connect(), SetConnected(false) is
    // Disconnect() (each only when the state differs).
    bool Connected() const;
    void SetConnected(bool value);
    // Sends one text message (UTF-8, not checked). From the caller's thread it returns once the
    // whole message has been handed to the network, at most Timeout() s; a send that fails or
    // times out closes the stream and raises Exception. From a handler on the reader thread it
    // queues the message and returns; a failure then reaches OnError. Raises Exception when the
    // stream is not open.
    void SendText(const std::string& text);

    // The message of the last exception thrown by OnError (empty when none).
    std::string LastError() const;

    // The server certificate as it was checked, for OnSSLServerAuthentication.
    struct TServerCertificate {
        std::string encoded;                  // PEM text
        std::vector<std::uint8_t> encodedB;   // DER bytes
        std::string subject;                  // one-line distinguished names
        std::string issuer;
        std::string status;                   // "OK" or the verification failure
    };

    // statusCode, description. See the codes above.
    std::function<void(int statusCode, const std::string& description)> OnConnected;
    // connectionEvent, statusCode, description: the steps of an opening ("Connected",
    // "TLS handshake complete", "WebSocket handshake complete", "Connection failed") and its end
    // ("Connection closed").
    std::function<void(const std::string& connectionEvent, int statusCode, const std::string& description)>
        OnConnectionStatus;
    // dataFormat (1 text, 2 binary), text (the message's bytes), textB (a view of the same bytes,
    // valid during the call), EOM and EOL (always true: messages are whole).
    std::function<void(int dataFormat, const std::string& text, std::span<const std::uint8_t> textB,
                       bool EOM, bool EOL)>
        OnDataIn;
    std::function<void(int statusCode, const std::string& description)> OnDisconnected;
    std::function<void(int errorCode, const std::string& description)> OnError;
    // Fired once per wss opening, after the checks, with `accept` = whether the certificate
    // passed them. The handler may refuse a certificate that passed (set accept to false); it
    // cannot accept one that failed.
    std::function<void(const TServerCertificate& certificate, bool& accept)> OnSSLServerAuthentication;

    struct TImpl;  // defined in the source file: the settings and the client's side of the events

private:
    std::unique_ptr<TImpl> FImpl;
};
