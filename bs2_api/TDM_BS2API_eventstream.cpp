// Event-stream side of the BioStar 2 client: the WebSocket client's set-up, opening and closing
// the stream, and the handlers of its six events.

#include "bs2_api/TDM_BS2API.h"

#include "bs2_api/BaseAddress.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

// Creates the client and routes its six events to the handler methods below. It has to run before
// the stream is opened or closed, since those methods dereference ipeWSC straight away.
void TDM_BS2API::CrearWebSocketClient() {
    ipeWSC = std::make_unique<TWebSocketClient>();
    ipeWSC->SetAuthScheme(TAuthScheme::authNone);
    ipeWSC->SetProxyAuthScheme(TAuthScheme::authNone);
    ipeWSC->SetProxySSL(TProxySSL::psNever);

    // The handlers capture the client object itself, not the ipeWSC pointer, and are stored inside
    // that same object, so the reference lasts as long as they do. They also capture this, so the
    // TDM_BS2API object must outlive the client and stay at its address.
    TWebSocketClient& client = *ipeWSC;
    client.OnConnected = [this, &client](int code, const std::string& description) {
        ipeWebSocketClientConnected(client, code, description);
    };
    client.OnConnectionStatus = [this, &client](const std::string& event, int code, const std::string& description) {
        ipeWebSocketClientConnectionStatus(client, event, code, description);
    };
    client.OnDataIn = [this, &client](int format, const std::string& text, std::span<const std::uint8_t> bytes,
                                      bool eom, bool eol) {
        ipeWebSocketClientDataIn(client, format, text, bytes, eom, eol);
    };
    client.OnDisconnected = [this, &client](int code, const std::string& description) {
        ipeWebSocketClientDisconnected(client, code, description);
    };
    client.OnError = [this, &client](int code, const std::string& description) {
        ipeWebSocketClientError(client, code, description);
    };
    // The accept flag is handed on by reference, so whatever the handler leaves in it is what the
    // client sees.
    client.OnSSLServerAuthentication = [this, &client](const TWebSocketClient::TServerCertificate& cert, bool& accept) {
        ipeWebSocketClientSSLServerAuthentication(client, cert.encoded, cert.encodedB, cert.subject, cert.issuer,
                                                  cert.status, accept);
    };
}

// ----- Opening and closing -------------------------------------------------------------------

void TDM_BS2API::EventsActivate(bool isHTTPS, const std::string& t_ip, const std::string& t_port,
                                TBS2SocketEvent procedure_event) {
    // The null pointer means that no status receiver was given; one set by an earlier call stays
    // in place.
    OpenEventStream(isHTTPS, t_ip, t_port, std::move(procedure_event), nullptr);
}

// Passes the address of its own by-value parameter, which is fine because OpenEventStream copies
// the receiver before it returns.
void TDM_BS2API::EventsActivate(bool isHTTPS, const std::string& t_ip, const std::string& t_port,
                                TBS2SocketEvent procedure_event, TBS2SocketClientConnectionStatus procedure_sccs) {
    OpenEventStream(isHTTPS, t_ip, t_port, std::move(procedure_event), &procedure_sccs);
}

void TDM_BS2API::OpenEventStream(bool isHTTPS, const std::string& t_ip, const std::string& t_port,
                                 TBS2SocketEvent procedure_event,
                                 const TBS2SocketClientConnectionStatus* procedure_sccs) {
    try {
        // The address is built first, so if that throws, the running stream and its receivers are
        // left as they were.
        const std::string address = MakeEventStreamAddress(isHTTPS, t_ip, t_port);
        // Joins the old reader thread before the lock is taken: that thread may be waiting for it.
        ipeWSC->Disconnect();
        // Held from here until the receivers are stored. A data or status handler on the reader
        // thread that fires during Connect waits at this lock, and then sees the new receivers
        // instead of the old ones.
        std::lock_guard lock(FSocketCallbacksLock);
        ipeWSC->SetURL(address);
        ipeWSC->Connect();
        // Reached only when Connect has not thrown; after a failed connection the previous
        // receivers remain.
        OnSocketEvent = std::move(procedure_event);
        // A null pointer keeps the current status receiver, while a pointer to an empty function
        // replaces it and so switches status reports off.
        if (procedure_sccs != nullptr) OnSocketClientConnectionStatus = *procedure_sccs;
    } catch (...) {
        RaiseAsPlainError();
    }
}

void TDM_BS2API::EventsDeactivate() {
    try {
        if (!ipeWSC->Connected()) {
            // Nothing is sent; a stream the server ended may still be reporting that end, and
            // waiting for it keeps the promise that no callback runs after this call.
            ipeWSC->Disconnect();
            return;
        }
        // The server is told to stop while the socket is still open; only then is the connection
        // closed.
        SendRequest("events/stop", TRESTRequestMethod::rmPOST, std::string("{}"));
        ipeWSC->Disconnect();
    } catch (...) {
        RaiseAsPlainError();
    }
}

// ----- Handlers ------------------------------------------------------------------------------

void TDM_BS2API::ipeWebSocketClientConnected(TWebSocketClient& Sender, int StatusCode,
                                             const std::string& Description) {
    try {
        // Zero is the only code taken as success. On any other code neither the session text nor
        // the start request is sent.
        if (StatusCode != 0) {
            throw Exception("WebSocketClient Connection Error [StatusCode=" + IntToStr(StatusCode) + "] " +
                            Description);
        }
        // The session id goes over the socket first, and events/start then goes out as a separate
        // REST request. bs_session_id must therefore be filled before the stream is opened.
        Sender.SendText("bs-session-id=" + bs_session_id);
        // Only a failing request counts; the reply is not read.
        SendRequest("events/start", TRESTRequestMethod::rmPOST, std::string("{}"));
    } catch (...) {
        RaiseAsPlainError();
    }
}

void TDM_BS2API::ipeWebSocketClientDataIn(TWebSocketClient& /*Sender*/, int /*DataFormat*/, const std::string& Text,
                                          std::span<const std::uint8_t> /*TextB*/, bool /*EOM*/, bool /*EOL*/) {
    // The receiver is copied under the lock and called after its release, so OpenEventStream can
    // replace it at the same time and the caller's code never runs with the lock held.
    TBS2SocketEvent receiver;
    {
        std::lock_guard lock(FSocketCallbacksLock);
        receiver = OnSocketEvent;
    }
    // Without a receiver the message is dropped before the cost of parsing it.
    if (!receiver) return;
    std::unique_ptr<TJSONDocument> jv;
    try {
        jv = std::make_unique<TJSONDocument>(TJSONDocument::Parse(Text));
    } catch (const Exception&) {
        jv.reset();  // not JSON: the receiver gets a null value
    }
    // Ownership of the document passes to the receiver, which must check for null before using it.
    receiver(std::move(jv));
}

// Clears the client's connected state when the connection ends; EventsDeactivate consults
// Connected() to decide whether a stop request is sent.
void TDM_BS2API::ipeWebSocketClientDisconnected(TWebSocketClient& Sender, int /*StatusCode*/,
                                                const std::string& /*Description*/) {
    Sender.SetConnected(false);
}

// Turns an error event into an exception, thrown back into the client code that raised the event.
void TDM_BS2API::ipeWebSocketClientError(TWebSocketClient& /*Sender*/, int ErrorCode, const std::string& Description) {
    throw Exception("WebSocketClient Error [" + IntToStr(ErrorCode) + "] " + Description);
}

void TDM_BS2API::ipeWebSocketClientSSLServerAuthentication(TWebSocketClient& /*Sender*/,
                                                           const std::string& /*CertEncoded*/,
                                                           std::span<const std::uint8_t> /*CertEncodedB*/,
                                                           const std::string& /*CertSubject*/,
                                                           const std::string& /*CertIssuer*/,
                                                           const std::string& /*Status*/, bool& /*Accept*/) {
    // Accept stays as the client's own validation set it.
}

// Copies the receiver under the lock and calls it outside, as the data handler does. The code is
// passed as a number and also inside the text, in the form "event (code) description".
void TDM_BS2API::ipeWebSocketClientConnectionStatus(TWebSocketClient& /*Sender*/, const std::string& ConnectionEvent,
                                                    int StatusCode, const std::string& Description) {
    TBS2SocketClientConnectionStatus receiver;
    {
        std::lock_guard lock(FSocketCallbacksLock);
        receiver = OnSocketClientConnectionStatus;
    }
    if (receiver) receiver(StatusCode, ConnectionEvent + " (" + IntToStr(StatusCode) + ") " + Description);
}
