#include "platform/websocket/WebSocketStream.h"

#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>

#include <type_traits>

#include "platform/websocket/StreamSocket.h"
#include "platform/websocket/TlsSetup.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using TlsSocket = asio::ssl::stream<TStreamSocket>;

namespace {

template <class NextLayer>
class TStream final : public TWebSocketStream {
public:
    // The arguments after the limit go through to the next layer's constructor: the io_context
    // alone for TCP, the io_context and the TLS context for TLS.
    template <class... Args>
    TStream(std::size_t maxMessage, Args&&... args) : FWs(std::forward<Args>(args)...) {
        FWs.read_message_max(maxMessage);
        // Beast splits large messages by default; turning that off keeps the promise of one frame
        // per message.
        FWs.auto_fragment(false);
        // Bounds are the client's own (one deadline per call); Beast's timer stays off until
        // BoundClosing.
        websocket::stream_base::timeout none{websocket::stream_base::none(), websocket::stream_base::none(), false};
        FWs.set_option(none);
        // Beast applies this to the upgrade request as it builds it, so it has to be set before
        // AsyncHandshake.
        FWs.set_option(websocket::stream_base::decorator(
            [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "Ormel WebSocket client"); }));
    }

    tcp::socket& Socket() override { return beast::get_lowest_layer(FWs); }
    NextLayer& TlsLayer() { return FWs.next_layer(); }

    void AsyncTlsHandshake(Done done) override {
        if constexpr (std::is_same_v<NextLayer, TlsSocket>) {
            FWs.next_layer().async_handshake(asio::ssl::stream_base::client, std::move(done));
        } else {
            // Posted, not called directly, so that `done` never runs inside the call that started
            // it, just as with a real handshake.
            asio::post(FWs.get_executor(), [done = std::move(done)] { done({}); });
        }
    }

    void AsyncHandshake(const std::string& hostHeader, const std::string& target,
                        std::function<void(const boost::system::error_code&, int)> done) override {
        // The response is a member because Beast fills it while the upgrade is pending, after this
        // function has returned.
        FWs.async_handshake(FResponse, hostHeader, target, [this, done = std::move(done)](const boost::system::error_code& error) {
            done(error, static_cast<int>(FResponse.result_int()));
        });
    }

    void AsyncRead(beast::flat_buffer& buffer, Transferred done) override { FWs.async_read(buffer, std::move(done)); }

    void AsyncWrite(const std::string& text, Transferred done) override {
        FWs.text(true);
        FWs.async_write(asio::buffer(text), std::move(done));
    }

    void AsyncClose(Done done) override { FWs.async_close(websocket::close_code::normal, std::move(done)); }

    void BoundClosing(std::chrono::seconds limit) override {
        websocket::stream_base::timeout closing{limit, websocket::stream_base::none(), false};
        FWs.set_option(closing);
    }

    // Describes the message read last, so ask before starting the next read.
    bool GotBinary() const override { return FWs.got_binary(); }
    std::string TlsVersion() const override {
        if constexpr (std::is_same_v<NextLayer, TlsSocket>) {
            // The cast is needed because native_handle() isn't const; reading the version changes
            // nothing.
            return SSL_get_version(const_cast<TStream*>(this)->FWs.next_layer().native_handle());
        } else {
            return {};
        }
    }
    int CloseCode() const override { return static_cast<int>(FWs.reason().code); }
    std::string CloseReason() const override { return std::string(FWs.reason().reason.c_str()); }

private:
    websocket::stream<NextLayer> FWs;
    websocket::response_type FResponse;
};

}  // namespace

std::unique_ptr<TWebSocketStream> MakeWebSocketStream(asio::io_context& io, asio::ssl::context* tls,
                                                      const std::string& host, TCertificateCheck& check,
                                                      std::size_t maxMessage) {
    if (tls == nullptr) return std::make_unique<TStream<TStreamSocket>>(maxMessage, io);
    auto stream = std::make_unique<TStream<TlsSocket>>(maxMessage, io, *tls);
    PrepareTlsStream(stream->TlsLayer(), host, check);
    return stream;
}
