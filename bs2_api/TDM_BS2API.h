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
// Secrets: the password of the last login is held in memory only, in one buffer that is wiped when
// it is replaced, forgotten (ForgetPassword) or the client goes; a login's body is wiped once it
// was sent. Nothing here prints or logs the password or a request body.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bs2_api/RESTComponents.h"
#include "bs2_api/TCard.h"
#include "bs2_api/TDevice.h"
#include "bs2_api/TDevices.h"
#include "bs2_api/TEventTypes.h"
#include "bs2_api/TMarcatge.h"
#include "bs2_api/TUser.h"
#include "bs2_api/TUserGroups.h"
#include "bs2_api/TUsers.h"
#include "bs2_api/TWiegandFormats.h"
#include "platform/base/Secret.h"
#include "platform/json/Json.h"
#include "platform/websocket/WebSocketClient.h"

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
    // Sets up the REST side, then the event-stream client `ipeWSC` (CrearWebSocketClient).
    // `AOwner` is the owning component (the configuration frame); it releases the client and is
    // not used otherwise.
    explicit TDM_BS2API(void* AOwner = nullptr);
    // Closes the event stream first (joining its reader thread): no callback runs afterwards.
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
                             TSecret t_password);
    // Login by URL: `t_url` is the base address ("http(s)://host:port/api/", ending with "/").
    // Stores base address, login id and password (a TSecret moved in stays the one copy), then
    // logs in; they stay stored when the login fails. A refused login raises "Invalid Login". A `t_url` that is not an http:// or https://
    // address ending with "/", or that holds a space or control character, raises Exception
    // before anything is stored or sent.
    const TJSONObject& Login(TResponse& response, const std::string& t_url,
                             const std::string& t_login_id, TSecret t_password);
    // Login again with the stored base address, login id and password. A refusal is reported in
    // `response` only. The session id becomes the reply's "bs-session-id" header (empty when
    // absent or unsafe to send back, and when the reply is not a JSON object, which raises).
    const TJSONObject& Login(TResponse& response);
    // Ends the session: the session id is cleared once a reply object arrived, whatever its code.
    // The stored base address, login id and password stay for a later login again.
    const TJSONObject& Logout(TResponse& response);
    // Wipes the stored password, for a caller that won't log in again (a login again then sends
    // an empty one). The session stays.
    void ForgetPassword() noexcept { password.Wipe(); }

    // Each of . ' " | \ / * ? : becomes one space; the length is unchanged.
    static std::string FieldName_AllowedCharacters(const std::string& srcStr);
    // Keeps only the digits and "+", in their order.
    static std::string FieldPhone_AllowedCharacters(const std::string& srcStr);

    // Limits of every call's HTTP transfer, each ending the call with a plain error (defaults:
    // 10 s to connect; no byte for 30 s; less than 1024 bytes a second over 30 s; 120 s for the
    // whole call; a reply beyond 256 MiB, checked as it arrives). CAFile names a PEM file of CAs
    // trusted besides the system's store (tests, private CAs), by the REST calls and the event
    // stream alike; empty means the system's store alone. Certificate and host name checks are
    // always on.
    void SetConnectTimeoutSeconds(long seconds);
    void SetStallTimeoutSeconds(long seconds);
    void SetLowSpeedLimit(long bytesPerSecond, long seconds);
    void SetTotalTimeoutSeconds(long seconds);
    void SetMaxReplyBytes(std::uint64_t bytes);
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

    // Ids placed in a path or a query ("users/" + id, "users?id=" + id) are percent-encoded; the
    // caller's values between quotes in a body are JSON-escaped; a group id placed without quotes
    // must be a decimal integer, else the call raises before anything is sent.

    // POST "v2/users/search": {"limit": 0, "search_text": ..., group "1", order "name:false"}.
    const TJSONObject& getUsers(TResponse& response, const std::string& search_text);
    // GET "users?limit=0&group_id=<group_id>", then "&order_by=<order_by>" when that is not empty
    // (order_by is percent-encoded).
    const TJSONObject& getUsers(TResponse& response, std::int32_t group_id, const std::string& order_by);
    // GET "users?" + `parameters`, the caller's query sent as given.
    const TJSONObject& getUsersParams(TResponse& response, const std::string& parameters);

    // The list walks: run the call above, and on a refusal return an empty object with `usrs`
    // untouched; otherwise append one TUser per row of "UserCollection.rows" (in the list before
    // it is loaded, without the photo) and return the reply. A failing row ends the walk with an
    // error; the users appended before it, and the failing one partly filled, stay in `usrs`.
    // Errors: by text the failure's message; by group "1" + the message.
    const TJSONObject& getUsersList(TResponse& response, TUsers& usrs, const std::string& search_text);
    const TJSONObject& getUsersList(TResponse& response, TUsers& usrs, std::int32_t group_id,
                                    const std::string& order_by);
    // Reads rows only when "UserCollection.total" is above 0 (missing or not an integer: error).
    // Errors: base address + "users?" + parameters + "\r\n" + reply as compact JSON (empty when
    // none arrived) + "\r\n" + the failure's message.
    const TJSONObject& getUsersParamsList(TResponse& response, TUsers& usrs, const std::string& parameters);

    // GET "users/<id>": loads "User", photo included, into `usr` whatever the status, then reads
    // the status.
    const TJSONObject& getUser(TResponse& response, TUser& usr, const std::string& t_user_id);
    // GET "users/<id>": the reply's "User" as compact JSON text; the status is not read. Without
    // "User" (also when the reply is not JSON) raises "ERROR: JSON->" + the reply laid out with
    // four-space indentation (empty when not JSON).
    std::string getUser(const std::string& t_user_id);

    // POST "users". Changes `usr` first, and keeps the changes when the call fails: a start
    // before 2001 becomes 2001-01-01 00:00:00.000, an expiry before 2001 becomes 2001-01-01
    // 23:59:00.000, and every "." of the name a space. The email is left out when it is only
    // spaces and control characters; the cards go as [{"id":...}, ...] when there are any. With
    // `_endpoint`, response.endpoint := "POST " + URL + "\r\n" + body once the reply is read.
    const TJSONObject& addUser(TResponse& response, TUser& usr, bool _endpoint);
    // DELETE "users?id=<user_id>".
    const TJSONObject& delUser(TResponse& response, const std::string& user_id);
    // PUT "users/<usr.UserId>" with the chosen fields. Whatever the flags, first clamps the start
    // and expiry into the years 2001-2030 (2001-01-01 00:00 / 23:59, 2030-12-31 00:00 / 23:59),
    // and sanitises the name (FieldName_AllowedCharacters) and the phone
    // (FieldPhone_AllowedCharacters) in `usr`. No flag sends {"User": {}}. Errors: the failure's
    // message + "[" + the body as far as built + "]".
    const TJSONObject& putUser(TResponse& response, TUser& usr, bool upg_name, bool upg_email,
                               bool upg_phone, bool upg_user_group_id, bool upg_disabled,
                               bool upg_start_datetime, bool upg_expiry_datetime,
                               bool upg_user_title);
    // PUT "users/<t_user_id>" with {"User": {"<field>":"<value>"}}, the value as a JSON string.
    const TJSONObject& putUser(TResponse& response, const std::string& t_user_id,
                               const std::string& field, const std::string& value);
    // PUT "users/<t_user_id>" with the caller's `body` as it stands.
    const TJSONObject& putUser(TResponse& response, const std::string& t_user_id, const std::string& body);

    // ===== User groups and cards =============================================================

    // The group calls append one entry per element of "UserGroupCollection.rows" (in the list
    // before it is loaded) whatever the reply's status, then read the status. A "rows" that is
    // not an array raises.
    // POST "v2/user_groups/search" with "{}": TIdName entries.
    const TJSONObject& getUserGroups(TResponse& response, TUserGroups& userGroups);
    // GET "user_groups": T2UserGroup entries with their tree place.
    const TJSONObject& BS2_getUserGroups(TResponse& response, T2UserGroups& userGroups);
    // POST "user_groups": a group named `t_name` under the group `t_parent_id`, which must be a
    // decimal integer (it is sent without quotes), else raises before anything is sent.
    const TJSONObject& addUserGroups(TResponse& response, const std::string& t_name,
                                     const std::string& t_parent_id);

    // GET "cards?offset=<offset>&limit=<limit>". `total` := 0, then the first
    // "CardCollection.total" parsed as an integer (raises when it is not one); unchanged when the
    // call fails before a reply object arrived.
    const TJSONObject& getCards(TResponse& response, std::int32_t& total, std::int32_t offset,
                                std::int32_t limit);
    // Finds the card numbered `card_id`, reading the cards 200 at a time until a row matches, the
    // pages reach the total, or a page holds no rows. Found: response.ok true, the row applied to
    // `card` and returned (part of the reply). Not found, or a page refused: response.ok false and
    // an empty object. The pairs that stand before "card_id" in a row that then does not match
    // are applied to `card` too, so `card` means something only when response.ok is true.
    const TJSONObject& getCard(TResponse& response, TCard& card, const std::string& card_id);
    // POST "cards": one card, its number sent as "card_id" and "display_card_id".
    const TJSONObject& postCard(TResponse& response, std::uint8_t card_type_id, std::uint8_t card_type,
                                const std::string& card_id, const std::string& wiegand_format_id);
    // The same, returning the reply as compact JSON text. `new_id` := the first row's "id" when
    // "CardCollection.total" is above 0 (raises when that row or its id is missing), else empty
    // with response.ok false.
    std::string postCard(TResponse& response, std::string& new_id, std::uint8_t card_type_id,
                         std::uint8_t card_type, const std::string& card_id,
                         const std::string& wiegand_format_id);

    // ===== Events and event types ============================================================

    // Both searches POST "events/search" and append one TMarcatge per element of each
    // "EventCollection.rows" array (in the list before it is loaded) only when the status is ok;
    // they never clear `marcatges`. A "rows" that is no array ends that collection's walk. A
    // failing event ends the search with its error; it stays in the list, partly filled.
    // Quoted values are JSON-escaped. `t_evttyp` is spliced into the event-type condition's
    // values as JSON text (for example "4865","4866", quotes included); unless
    // "[" + t_evttyp + "]" is a JSON array the call raises before anything is sent.

    // The events since `t_datetime_ultim_llegit` (no datetime condition when it is empty), at
    // most `t_limit`, oldest first.
    const TJSONObject& getEvents(TResponse& response, TMarcatges& marcatges,
                                 const std::string& t_datetime_ultim_llegit, const std::string& t_device,
                                 const std::string& t_evttyp, std::int32_t t_limit);
    // The events between `t_dInici` and `t_dFi`, at most 3000, ordered by datetime.
    const TJSONObject& getEvents(TResponse& response, TMarcatges& marcatges, const std::string& t_dInici,
                                 const std::string& t_dFi, const std::string& t_device,
                                 const std::string& t_evttyp, bool t_descending);
    // GET "event_types": the reply only.
    const TJSONObject& getEventTypes(TResponse& response);
    // getEventTypes, then, when the status is ok, appends each element of each
    // "EventTypeCollection.rows" array whose "name" holds one of the `filter` strings
    // (case-sensitive; an empty filter string never matches), once however many match.
    const TJSONObject& getEventTypesList(TResponse& response, TEventTypes& event_types,
                                         const std::vector<std::string>& filter);

private:
    // Sends one event search and walks its reply into `marcatges`.
    const TJSONObject& SearchEvents(TResponse& response, TMarcatges& marcatges, const std::string& body);

public:
    // ===== Doors, devices and Wiegand formats ================================================

    // POST "v2/doors/search": up to 1000 doors of group "1" by name.
    const TJSONObject& DoorList(TResponse& response);
    // The same, appending one TIdName ("id", "name") per element of each "DoorCollection.rows"
    // array whatever the status; an entry is appended once it is filled.
    const TJSONObject& DoorList(TResponse& response, std::vector<std::unique_ptr<TIdName>>& doors);
    // POST "doors/open" for the one door `door_id`.
    const TJSONObject& DoorOpen(TResponse& response, std::int32_t door_id);
    // GET "devices" when `dev_id` is empty, else "devices/<dev_id>/config" (the id
    // percent-encoded).
    const TJSONObject& getDevices(TResponse& response, const std::string& dev_id);
    // GET "devices": on a refusal an empty object (not the reply), nothing added; otherwise, when
    // "DeviceCollection.total" (required, integer) is above 0, appends one TDevice per element of
    // "DeviceCollection.rows" (in the list before it is loaded).
    const TJSONObject& getDevicesList(TResponse& response, TDevices& devices);
    // getDevices(dev_id): on a refusal an empty object (not the reply); otherwise loads the
    // reply's "Device" into `device` when there is one.
    const TJSONObject& getDevice(TResponse& response, TDevice& device, const std::string& dev_id);
    // PUT "devices/<t_device_id>" (percent-encoded) with the caller's `body` as it stands.
    const TJSONObject& putDevice(TResponse& response, const std::string& t_device_id, const std::string& body);
    // GET "cards/wiegand_formats": appends one TWiegandFormat per element of each
    // "WiegandFormatCollection.rows" array (in the list before it is loaded), then reads the
    // status; a failing format raises before the status is read.
    const TJSONObject& getWiegandFormats(TResponse& response, TWiegandFormats& wiegandFormats);

    // ===== Event stream ======================================================================

    // The server's events as they happen, over "ws(s)://t_ip:t_port/wsapi" with the session of
    // the last login.
    //
    // Threads: call these from the thread that owns the client. The connected handler runs
    // inside EventsActivate, on that thread, and uses the shared REST request there. The event
    // callback (and the status callback for the stream's end) run on the WebSocket client's
    // reader thread, directly; the status callback also runs on the caller's thread during
    // EventsActivate. No callback runs once EventsDeactivate or the destructor has returned. A
    // message that arrives while EventsActivate is still running waits and goes to the callbacks
    // that call keeps.

    // Closes an open stream, opens a new one ("wss" when isHTTPS; t_ip and t_port checked as for
    // the login, before anything is closed) and, once the opening and the push request
    // succeeded, keeps `procedure_event` as the event callback. The first form keeps an earlier
    // status callback; the second replaces it with `procedure_sccs`. A failure raises Exception
    // with its message and leaves the callbacks as they were.
    void EventsActivate(bool isHTTPS, const std::string& t_ip, const std::string& t_port,
                        TBS2SocketEvent procedure_event);
    void EventsActivate(bool isHTTPS, const std::string& t_ip, const std::string& t_port,
                        TBS2SocketEvent procedure_event, TBS2SocketClientConnectionStatus procedure_sccs);
    // When the stream is open: POST "events/stop" with "{}" (the reply is not read), then close
    // the stream. A failing stop request raises and leaves the stream open. When the stream is
    // closed nothing is sent.
    void EventsDeactivate();

    // Handlers of ipeWSC's events, bound by CrearWebSocketClient; they run where the WebSocket
    // client fires them (see its header) and raise Exception, which the client reports through
    // its error event (the error handler's own only as the client's LastError).
    // StatusCode 0: sends "bs-session-id=" + session id, then POSTs "events/start" with "{}"; any
    // other: raises "WebSocketClient Connection Error [StatusCode=<code>] <description>".
    void ipeWebSocketClientConnected(TWebSocketClient& Sender, int StatusCode, const std::string& Description);
    // Parses Text as one JSON document (null when it is not JSON) and hands it to the event
    // callback; dropped unparsed when there is none.
    void ipeWebSocketClientDataIn(TWebSocketClient& Sender, int DataFormat, const std::string& Text,
                                  std::span<const std::uint8_t> TextB, bool EOM, bool EOL);
    // Sets Sender's Connected to false; no reconnection, the callbacks stay.
    void ipeWebSocketClientDisconnected(TWebSocketClient& Sender, int StatusCode, const std::string& Description);
    // Raises "WebSocketClient Error [<code>] <description>".
    void ipeWebSocketClientError(TWebSocketClient& Sender, int ErrorCode, const std::string& Description);
    // Leaves Accept as the client's own checks set it.
    void ipeWebSocketClientSSLServerAuthentication(TWebSocketClient& Sender, const std::string& CertEncoded,
                                                   std::span<const std::uint8_t> CertEncodedB,
                                                   const std::string& CertSubject, const std::string& CertIssuer,
                                                   const std::string& Status, bool& Accept);
    // Calls the status callback with StatusCode and ConnectionEvent + " (" + StatusCode + ") " +
    // Description.
    void ipeWebSocketClientConnectionStatus(TWebSocketClient& Sender, const std::string& ConnectionEvent,
                                            int StatusCode, const std::string& Description);

    // The event-stream connection; owned, made by CrearWebSocketClient.
    std::unique_ptr<TWebSocketClient> ipeWSC;

private:
    // Creates ipeWSC (no authentication, no proxy TLS) and binds its six events.
    void CrearWebSocketClient();
    void OpenEventStream(bool isHTTPS, const std::string& t_ip, const std::string& t_port,
                         TBS2SocketEvent procedure_event, const TBS2SocketClientConnectionStatus* procedure_sccs);

    // Guards OnSocketEvent and OnSocketClientConnectionStatus, which the reader thread reads while
    // EventsActivate replaces them; held by EventsActivate across the opening, so that early
    // messages wait for the new callbacks. Recursive: the status handler takes it during the
    // opening on the same thread. Never held while waiting for the reader thread.
    std::recursive_mutex FSocketCallbacksLock;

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
    // The same request, leaving the reply in RESTResponse without taking it as JSON (for a call
    // that reports a reply that is not JSON itself).
    void SendRequest(const std::string& resource, TRESTRequestMethod method,
                     const std::optional<std::string>& body, bool sendSession = true);
    // ExecuteRequest, then ReadResponseStatus into `response`: the usual call.
    const TJSONObject& Request(TResponse& response, const std::string& resource,
                               TRESTRequestMethod method,
                               const std::optional<std::string>& body = std::nullopt);

    std::string LoginBody() const;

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
    TSecret password;           // password of the last login, memory only

    // Event stream: callbacks unset until set by EventsActivate; guarded by FSocketCallbacksLock.
    TBS2SocketEvent OnSocketEvent;
    TBS2SocketClientConnectionStatus OnSocketClientConnectionStatus;

};
