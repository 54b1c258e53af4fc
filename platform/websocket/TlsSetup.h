#pragma once
// TLS set-up of a wss connection: the context, the host check and what the certificate check
// found. The peer's chain and name are always verified by OpenSSL; nothing here can relax that.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <memory>
#include <string>

#include "platform/websocket/StreamSocket.h"
#include "platform/websocket/WebSocketClient.h"

// What the verification saw, filled during the handshake.
struct TCertificateCheck {
    bool seen = false;        // the server presented a certificate
    std::string firstError;   // the first verification failure; empty when none
    TWebSocketClient::TServerCertificate certificate;  // the server's own (leaf) certificate
};

// A client context: TLS 1.2 or later, peers verified against the system's trust store and, when
// `caFile` is not empty, the CAs of that PEM file too. Raises Exception when `caFile` can't be read.
std::unique_ptr<boost::asio::ssl::context> MakeClientTlsContext(const std::string& caFile);

// Before the handshake: the server name (SNI) for a host name, the host name or IP address the
// certificate must name, and a verify callback recording into `check`, which must outlive the
// handshake. Raises Exception when OpenSSL refuses the settings.
void PrepareTlsStream(boost::asio::ssl::stream<TStreamSocket>& stream, const std::string& host, TCertificateCheck& check);
