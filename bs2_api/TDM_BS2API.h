#pragma once
// Client of a BioStar 2 server's local REST API.
//
// Calls are synchronous on the caller's thread. One client serves one call at a time: its
// request and its reply holder are shared by every call, without a lock, so two calls on the
// same client must never overlap. Threads that call at once each need a client of their own.
//
// Errors: every call raises Exception, whatever failed (transport, HTTP status, a reply that is
// not a JSON object, a conversion), carrying the message of the failure that caused it. A
// server's refusal is no error: it is reported in TResponse (ok false, the server's code and
// message).
//
// Replies: the `const TJSONObject&` a call returns is the reply held by the client; it stays
// valid until the next request on the same client. Keep it longer with TJSONDocument::Copy.
//
// Secrets: the password of the last login is held in memory only; nothing here prints or logs it
// or a request body.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bs2_api/RESTComponents.h"
#include "platform/json/Json.h"

// Result record of every call; owned by the caller, who may reuse it across calls.
struct TResponse {
    bool ok = false;        // the reply's "Response" object carried the code "0"
    std::string code;       // text of "code" in the reply's "Response" object
    std::string message;    // text of "message" in the reply's "Response" object
    std::string endpoint;   // method, URL and body sent; filled only by a user creation that asks
};

// Event-stream callbacks, set by the event-stream calls. The event callback takes ownership of
// the message's JSON value (null when the message was not JSON).
using TBS2SocketEvent = std::function<void(std::unique_ptr<TJSONDocument> jv)>;
using TBS2SocketClientConnectionStatus = std::function<void(std::int32_t statusCode, const std::string& info)>;

class TDM_BS2API {
public:
    // Sets up the REST side. `AOwner` is the owning component (the configuration frame); it
    // releases the client and is not used otherwise. The event-stream client (`ipeWSC`) and its
    // callbacks are set up here too once the event stream is built.
    explicit TDM_BS2API(void* AOwner = nullptr);
    ~TDM_BS2API();
    TDM_BS2API(const TDM_BS2API&) = delete;
    TDM_BS2API& operator=(const TDM_BS2API&) = delete;

    // ===== Session ===========================================================================

    // Login by address: base address scheme://t_ip:t_port/api/ ("https" when isHTTPS), the port
    // always written. Raises Exception for a host holding "/", "?", "#", "@", a space or a control
    // character, or a port that is not 1-65535, before anything is stored or sent. A refused
    // login raises "Invalid Login"; `response` then holds the server's code and message.
    const TJSONObject& Login(TResponse& response, bool isHTTPS, const std::string& t_ip,
                             const std::string& t_port, const std::string& t_login_id,
                             const std::string& t_password);
    // Login by URL: `t_url` is the base address ("http(s)://host:port/api/", ending with "/").
    // Stores base address, login id and password, then logs in; they stay stored when the login
    // fails. A refused login raises "Invalid Login". A `t_url` that is not an http:// or https://
    // address ending with "/", or that holds a space or control character, raises Exception
    // before anything is stored or sent.
    const TJSONObject& Login(TResponse& response, const std::string& t_url,
                             const std::string& t_login_id, const std::string& t_password);
    // Login again with the stored base address, login id and password. A refusal is reported in
    // `response` only. The session id becomes the reply's "bs-session-id" header (empty when
    // absent or unsafe to send back).
    const TJSONObject& Login(TResponse& response);
    // Ends the session: the session id is cleared once a reply object arrived, whatever its code.
    // The stored base address, login id and password stay for a later login again.
    const TJSONObject& Logout(TResponse& response);

    // Each of . ' " | \ / * ? : becomes one space; the length is unchanged.
    static std::string FieldName_AllowedCharacters(const std::string& srcStr);
    // Keeps only the digits and "+", in their order.
    static std::string FieldPhone_AllowedCharacters(const std::string& srcStr);

    // Connection settings of the HTTP transfer (defaults: 10 s to connect; a transfer aborts
    // when no byte arrived for 30 s). CAFile names a PEM file of trusted CAs used in place of the
    // system's (tests, private CAs); empty means the system's store. Certificate and host name
    // checks are always on.
    void SetConnectTimeoutSeconds(long seconds);
    void SetStallTimeoutSeconds(long seconds);
    void SetCAFile(const std::string& path);

    // Session state, for callers that show or test it.
    const std::string& SessionId() const { return bs_session_id; }
    const std::string& BaseURL() const { return url; }
    const std::string& LoginId() const { return login_id; }

    // ===== REST components (owned; one request and one reply holder shared by every call) ====
    TRESTClient& RESTClient() { return FRESTClient; }
    TRESTRequest& RESTRequest() { return FRESTRequest; }
    TRESTResponse& RESTResponse() { return FRESTResponse; }

    // Each area below declares its calls in its own section; an area's private helpers go in its
    // section under a "private:" label followed by "public:" again. Their bodies live in the
    // area's own source file (TDM_BS2API_users.cpp, ...) and use Request/ExecuteRequest. A call
    // that does more than one Request wraps its body in
    //     try { ... } catch (...) { RaiseAsPlainError(); }
    // so that whatever fails reaches its caller as one plain Exception with the same message.

    // ===== Users =============================================================================

    // ===== User groups and cards =============================================================

    // ===== Events and event types ============================================================

    // ===== Doors, devices and Wiegand formats ================================================

    // ===== Event stream ======================================================================

private:
    // ===== Common request pattern (used by every call) =======================================

    // One REST call: URL = base address + `resource` (a path, possibly with a query, appended as
    // given); parameters cleared; "bs-session-id" sent when `sendSession`; `method`; `body`, when
    // given, sent as "application/json" (a POST without a body sends an empty one). Executes
    // synchronously; a status of 300 or more passes RESTRequestHTTPProtocolError first. Returns
    // the reply, which must be a JSON object, without reading its status. Raises Exception.
    const TJSONObject& ExecuteRequest(const std::string& resource, TRESTRequestMethod method,
                                      const std::optional<std::string>& body,
                                      bool sendSession = true);
    // ExecuteRequest, then ReadResponseStatus into `response`: the usual call.
    const TJSONObject& Request(TResponse& response, const std::string& resource,
                               TRESTRequestMethod method,
                               const std::optional<std::string>& body = std::nullopt);

    // Fills ok, code and message from the first "Response" member of `reply`; ok := false first;
    // without a "Response" member code and message are left as they were.
    void ReadResponseStatus(TResponse& response, const TJSONObject& reply);

    // Protocol-error hook of RESTRequest: sees every reply of status 300 or more before it is
    // read. 400 and 401 pass; any other status raises "HTTPProtocolError:" + status.
    void RESTRequestHTTPProtocolError(TRESTRequest& Sender);

    // Inside a catch block: raises the caught failure again as a plain Exception with the same
    // message (anything not derived from std::exception gets a generic message).
    [[noreturn]] static void RaiseAsPlainError();

    TRESTClient FRESTClient;
    TRESTResponse FRESTResponse;  // before the request, which refers to it
    TRESTRequest FRESTRequest{FRESTClient, FRESTResponse};

    std::string bs_session_id;  // session of the current login; empty when there is none
    std::string url;            // base address of the API, ending with "/"
    std::string login_id;       // login id of the last login
    std::string password;       // password of the last login, memory only

    // Event stream: callbacks unset until set by the event-stream calls; the WebSocket client
    // `ipeWSC` joins them when the event stream is built.
    TBS2SocketEvent OnSocketEvent;
    TBS2SocketClientConnectionStatus OnSocketClientConnectionStatus;

};
