#pragma once
// The three REST components the BioStar 2 client shares between all its calls: the client (URL
// and fixed headers, the HTTP connection), the request (method, parameters, execution and its
// protocol-error hook) and the reply holder (status, headers, content and its JSON value).
//
// Thread rules: used by one thread at a time, like the client that owns them.

#include <functional>
#include <optional>
#include <string>

#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"

// Methods of the REST request (named so they cannot clash with platform macros like DELETE).
enum class TRESTRequestMethod { rmPOST, rmPUT, rmGET, rmDELETE };
const char* MethodName(TRESTRequestMethod method);

class TRESTClient {
public:
    // The full URL of the next request (base address + resource).
    std::string BaseURL;
    // Fixed headers sent with every request.
    std::string Accept = "application/json, text/plain; q=0.9, text/html;q=0.8,";
    std::string AcceptCharset = "utf-8, *;q=0.8";
    std::string ContentType = "application/json";

    THttpClient& Http() { return FHttp; }
    // When set, answers every request in place of the network (a reply fed without a server, as
    // the fuzz targets do). Called on the calling thread; its reply is taken as the server's.
    std::function<THttpReply(const THttpRequest&)> Transport;

private:
    THttpClient FHttp;
};

class TRESTResponse {
public:
    // Not copied nor moved: the parsed value points into the held content.
    TRESTResponse() = default;
    TRESTResponse(const TRESTResponse&) = delete;
    TRESTResponse& operator=(const TRESTResponse&) = delete;

    long StatusCode() const { return FReply.status; }
    const std::string& StatusText() const { return FReply.reason; }
    // Value of the reply header `name` (case-insensitive), or nullptr.
    const std::string* Header(std::string_view name) const { return FReply.headers.Find(name); }
    const THttpHeaders& Headers() const { return FReply.headers; }
    const std::string& Content() const { return FReply.body; }
    std::string ContentType = "application/json";

    // The reply's content parsed as JSON, parsed once per reply. Raises Exception when the
    // content is empty or not JSON. Valid until the next reply replaces it.
    const TJSONValue& JSONValue();
    // JSONValue, which must be an object; raises Exception otherwise.
    const TJSONObject& JSONObject();

    // Replaces the held reply (the previous JSON value becomes invalid).
    void SetReply(THttpReply reply);
    void Clear();

private:
    THttpReply FReply;
    std::optional<TJSONDocument> FJSON;
};

class TRESTRequest {
public:
    TRESTRequest(TRESTClient& client, TRESTResponse& response)
        : FClient(client), FResponse(response) {}

    TRESTClient& Client() { return FClient; }
    TRESTResponse& Response() { return FResponse; }

    TRESTRequestMethod Method = TRESTRequestMethod::rmPOST;

    // Parameters: header values and the optional body (sent with the client's content type).
    // The body is taken over (move it in to leave no copy) and wiped when it is replaced,
    // cleared or sent: Execute sends it once.
    void ClearParams();
    void AddHeader(const std::string& name, const std::string& value);
    void SetBody(std::string body);

    // Sees every reply of status 300 or more, after its content arrived and before the caller
    // reads it; raising from it fails Execute.
    std::function<void(TRESTRequest& sender)> OnHTTPProtocolError;

    // Sends the request to the client's URL, synchronously, and puts the reply into the reply
    // holder. The body is used up: a second Execute sends none unless SetBody gives one again. Raises Exception for a transport failure (the holder is left unchanged then) and
    // whatever OnHTTPProtocolError raises.
    void Execute();

private:
    TRESTClient& FClient;
    TRESTResponse& FResponse;
    THttpHeaders FHeaders;
    std::optional<std::string> FBody;
};
