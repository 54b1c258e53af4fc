#pragma once
// The TCP socket under a WebSocket stream. It differs from the plain socket in its teardown, the
// last step of every close (ours, the server's, or one that follows a protocol fault): the
// connection ends at once instead of waiting for the server to close its side, which a server
// that broke the protocol may never do. Over TLS the close_notify is still sent; the server's is
// not awaited. Used on the thread that runs its io_context only.

#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/role.hpp>

#include <cstddef>
#include <utility>

class TStreamSocket {
public:
    using executor_type = boost::asio::ip::tcp::socket::executor_type;
    using lowest_layer_type = boost::asio::ip::tcp::socket::lowest_layer_type;

    explicit TStreamSocket(boost::asio::io_context& io) : FSocket(io) {}

    executor_type get_executor() noexcept { return FSocket.get_executor(); }
    boost::asio::ip::tcp::socket& next_layer() noexcept { return FSocket; }
    lowest_layer_type& lowest_layer() noexcept { return FSocket.lowest_layer(); }
    const lowest_layer_type& lowest_layer() const noexcept { return FSocket.lowest_layer(); }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this, buffers](auto handler) {
                if (FReadsEnded) {
                    boost::asio::post(FSocket.get_executor(),
                                      boost::beast::bind_front_handler(std::move(handler), boost::asio::error::eof,
                                                                       std::size_t{0}));
                } else {
                    FSocket.async_read_some(buffers, std::move(handler));
                }
            },
            token);
    }

    template <class Buffers, class Token>
    auto async_write_some(const Buffers& buffers, Token&& token) {
        return FSocket.async_write_some(buffers, std::forward<Token>(token));
    }

    // From now on every read ends at once, as if the server had closed its side.
    void EndReads() noexcept { FReadsEnded = true; }

    void Close() noexcept {
        boost::system::error_code ignored;
        FSocket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        FSocket.close(ignored);
    }

private:
    boost::asio::ip::tcp::socket FSocket;
    bool FReadsEnded = false;
};

// The teardowns Beast's WebSocket stream finds for these layers (in place of its own, which wait
// for the server's end of stream without a bound). Each completes without error: what ended the
// stream is the close or the fault that led here, not how the socket went.
template <class Handler>
void async_teardown(boost::beast::role_type, TStreamSocket& socket, Handler&& handler) {
    socket.Close();
    boost::asio::post(socket.get_executor(),
                      boost::beast::bind_front_handler(std::forward<Handler>(handler), boost::system::error_code{}));
}

template <class Handler>
void async_teardown(boost::beast::role_type, boost::asio::ssl::stream<TStreamSocket>& stream, Handler&& handler) {
    stream.next_layer().EndReads();  // the close_notify goes out; the answer is not read
    stream.async_shutdown([&stream, handler = std::forward<Handler>(handler)](const boost::system::error_code&) mutable {
        stream.next_layer().Close();
        std::move(handler)(boost::system::error_code{});
    });
}
