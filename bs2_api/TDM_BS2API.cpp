// Session side of the BioStar 2 client: construction (the event stream's client is set up in
// TDM_BS2API_eventstream.cpp), logins, logout, status reading, the
// protocol-error rule, the common request pattern and the two field sanitizers.

#include "bs2_api/TDM_BS2API.h"

#include <exception>
#include <stdexcept>

#include "bs2_api/BaseAddress.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {

// Used both ways: read from the login reply and sent with later requests.
const char* const kSessionHeader = "bs-session-id";

// A session id goes back to the server in a header: one holding CR, LF or any other control
// character could inject headers, so it is not kept.
bool SafeHeaderValue(const std::string& value) {
    // Bytes from 0x80 up pass, and so does an empty value.
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Without a base address a resource alone would be taken for a host name.
void RequireBaseAddress(const std::string& url) {
    if (url.empty()) throw Exception("No server address: log in first");
}

}  // namespace

// The hook captures this object, so a reply with status 300 or more reaches
// RESTRequestHTTPProtocolError from inside Execute, before the caller sees the reply.
TDM_BS2API::TDM_BS2API(void* /*AOwner*/) {
    FRESTRequest.Method = TRESTRequestMethod::rmPOST;
    FRESTRequest.OnHTTPProtocolError = [this](TRESTRequest& sender) {
        RESTRequestHTTPProtocolError(sender);
    };
    CrearWebSocketClient();
}

// The stream goes first: its reader thread calls into this object.
TDM_BS2API::~TDM_BS2API() { ipeWSC.reset(); }

void TDM_BS2API::SetConnectTimeoutSeconds(long seconds) {
    FRESTClient.Http().SetConnectTimeoutSeconds(seconds);
}

void TDM_BS2API::SetStallTimeoutSeconds(long seconds) {
    FRESTClient.Http().SetStallTimeoutSeconds(seconds);
}

void TDM_BS2API::SetLowSpeedLimit(long bytesPerSecond, long seconds) {
    FRESTClient.Http().SetLowSpeedLimit(bytesPerSecond, seconds);
}

void TDM_BS2API::SetTotalTimeoutSeconds(long seconds) { FRESTClient.Http().SetTotalTimeoutSeconds(seconds); }

void TDM_BS2API::SetMaxReplyBytes(std::uint64_t bytes) { FRESTClient.Http().SetMaxReplyBytes(bytes); }

// Unlike the timeouts and limits above, the CA file concerns both connections, REST and event
// stream.
void TDM_BS2API::SetCAFile(const std::string& path) {
    FRESTClient.Http().SetCAFile(path);
    ipeWSC->SetCAFile(path);
}

// Call it only from inside a catch block: the bare throw needs an exception in flight, and without
// one the program terminates. It never returns, which is why the callers' catch blocks need no
// return value. Whatever was caught leaves as a plain Exception that keeps the text but not the
// original type.
void TDM_BS2API::RaiseAsPlainError() {
    try {
        throw;
    } catch (const std::exception& e) {
        throw Exception(e.what());
    } catch (...) {
        throw Exception("Unknown error");
    }
}

// ----- Common request pattern ----------------------------------------------------------------

void TDM_BS2API::SendRequest(const std::string& resource, TRESTRequestMethod method,
                             const std::optional<std::string>& body, bool sendSession) {
    RequireBaseAddress(url);
    // The resource is appended as it is: a url ending in "/api/" with "logout" gives
    // "/api/logout".
    FRESTClient.BaseURL = url + resource;
    // The request object is shared by all calls, so the previous call's headers and body must go
    // first or they would be sent again.
    FRESTRequest.ClearParams();
    if (sendSession) FRESTRequest.AddHeader(kSessionHeader, bs_session_id);
    FRESTRequest.Method = method;
    if (body) FRESTRequest.SetBody(*body);
    FRESTRequest.Execute();
}

// The returned object lives inside FRESTResponse, so it is valid only until the next reply is
// stored. Callers must read what they need before making another request.
const TJSONObject& TDM_BS2API::ExecuteRequest(const std::string& resource,
                                              TRESTRequestMethod method,
                                              const std::optional<std::string>& body,
                                              bool sendSession) {
    SendRequest(resource, method, body, sendSession);
    return FRESTResponse.JSONObject();
}

// Runs the request and reads its status in one step, with failures of either turned into a plain
// Exception. A status code other than "0" does not raise here: the caller has to look at
// response.ok.
const TJSONObject& TDM_BS2API::Request(TResponse& response, const std::string& resource,
                                       TRESTRequestMethod method,
                                       const std::optional<std::string>& body) {
    try {
        const TJSONObject& reply = ExecuteRequest(resource, method, body);
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

void TDM_BS2API::ReadResponseStatus(TResponse& response, const TJSONObject& reply) {
    try {
        // Starts as failed, so a reply with no "Response" object, or one without a "code", reads
        // as not ok. In that case code and message keep whatever the caller's response held
        // before.
        response.ok = false;
        for (const TJSONPair& pair : reply.Pairs()) {
            if (pair.Key() != "Response") continue;
            const TJSONValue& status = pair.Value();
            if (status.IsObject()) {
                for (const TJSONPair& field : status.Pairs()) {
                    if (field.Key() == "code") {
                        response.code = field.Value().Value();
                        // Compared as text, so only exactly "0" counts as success.
                        response.ok = response.code == "0";
                    } else if (field.Key() == "message") {
                        response.message = field.Value().Value();
                    }
                }
            }
            // Only the first "Response" member counts, even when it is not an object.
            break;
        }
    } catch (...) {
        RaiseAsPlainError();
    }
}

void TDM_BS2API::RESTRequestHTTPProtocolError(TRESTRequest& Sender) {
    const long status = Sender.Response().StatusCode();
    // Replies with 400 and 401 go on to the caller, so that the code and message in their body can
    // be read. Other statuses from 300 up raise, for example "HTTPProtocolError:404".
    if (status == 400 || status == 401) return;
    throw Exception("HTTPProtocolError:" + IntToStr(status));
}

// ----- Session -------------------------------------------------------------------------------

const TJSONObject& TDM_BS2API::Login(TResponse& response, bool isHTTPS, const std::string& t_ip,
                                     const std::string& t_port, const std::string& t_login_id,
                                     TSecret t_password) {
    std::string base;
    try {
        base = MakeBaseAddress(isHTTPS, t_ip, t_port);
    } catch (...) {
        RaiseAsPlainError();
    }
    return Login(response, base, t_login_id, std::move(t_password));
}

const TJSONObject& TDM_BS2API::Login(TResponse& response, const std::string& t_url,
                                     const std::string& t_login_id,
                                     TSecret t_password) {
    try {
        CheckBaseAddress(t_url);
        url = t_url;
        login_id = t_login_id;
        password = std::move(t_password);
        const TJSONObject& reply = Login(response);
        if (!response.ok) throw Exception("Invalid Login");
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::Login(TResponse& response) {
    try {
        RequireBaseAddress(url);
        FRESTClient.BaseURL = url + "login";
        FRESTRequest.ClearParams();
        FRESTRequest.Method = TRESTRequestMethod::rmPOST;
        FRESTRequest.SetBody(LoginBody());
        FRESTRequest.Execute();

        // A reply arrived: it replaces the session, but only a JSON reply is a login's answer;
        // the header of anything else (an error page, a proxy's) is not kept.
        bs_session_id.clear();
        const TJSONObject& reply = FRESTResponse.JSONObject();
        const std::string* session = FRESTResponse.Header(kSessionHeader);
        if (session && SafeHeaderValue(*session)) bs_session_id = *session;
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::Logout(TResponse& response) {
    try {
        const TJSONObject& reply = ExecuteRequest("logout", TRESTRequestMethod::rmPOST, std::nullopt);
        // Cleared once a JSON object has come back, whatever its status code says. If the request
        // raises, this line is not reached and the session id is kept.
        bs_session_id.clear();
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

// The login's body, from these pieces in order: {"User": {"login_id": "<login_id>","password":
// "<password>"}}. Built in one buffer made large enough at once, so that no smaller copy of the
// password is left behind; the request wipes it once sent.
std::string TDM_BS2API::LoginBody() const {
    static constexpr std::string_view kHead = "{\"User\": {\"login_id\": \"";
    static constexpr std::string_view kMiddle = "\",\"password\": \"";
    static constexpr std::string_view kTail = "\"}}";
    constexpr std::size_t kLongestEscape = 6;  // \u00XX
    std::string body;
    body.reserve(kHead.size() + kMiddle.size() + kTail.size() +
                 kLongestEscape * (login_id.size() + password.Text().size()));
    body.append(kHead);
    AppendJSONEscaped(body, login_id);
    body.append(kMiddle);
    AppendJSONEscaped(body, password.Text());
    body.append(kTail);
    return body;
}

// ----- Sanitizers ----------------------------------------------------------------------------

std::string TDM_BS2API::FieldName_AllowedCharacters(const std::string& srcStr) {
    // Each listed character becomes a space instead of being removed, so the length stays the
    // same: "A/B:1" gives "A B 1".
    std::string result = srcStr;
    for (char& c : result) {
        switch (c) {
            case '.': case '\'': case '"': case '|': case '\\': case '/': case '*': case '?':
            case ':':
                c = ' ';
                break;
            default:
                break;
        }
    }
    return result;
}

std::string TDM_BS2API::FieldPhone_AllowedCharacters(const std::string& srcStr) {
    std::string result;
    for (char c : srcStr) {
        // Keeps digits and "+" wherever they stand and drops the rest, so "+34 600-000" gives
        // "+34600000". Text with neither gives an empty string.
        if ((c >= '0' && c <= '9') || c == '+') result += c;
    }
    return result;
}
