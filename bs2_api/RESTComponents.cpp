#include "bs2_api/RESTComponents.h"

#include "platform/base/Exception.h"
#include "platform/base/Secret.h"

// A reply received with an announced length is read in place (see TRESTResponse::JSONValue).
static_assert(THttpReply::kBodySpareRoom >= TJSONDocument::kReadPadding);

const char* MethodName(TRESTRequestMethod method) {
    switch (method) {
        case TRESTRequestMethod::rmPOST: return "POST";
        case TRESTRequestMethod::rmPUT: return "PUT";
        case TRESTRequestMethod::rmGET: return "GET";
        case TRESTRequestMethod::rmDELETE: return "DELETE";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return "POST";
}

// ----- TRESTResponse -------------------------------------------------------------------------

const TJSONValue& TRESTResponse::JSONValue() {
    if (!FJSON) {
        // A body of nothing but whitespace counts as empty and gets its own message instead of a
        // parser error.
        if (FReply.body.find_first_not_of(" \t\r\n") == std::string::npos) {
            throw Exception("The server's reply is empty");
        }
        try {
            // Read where it is: the tree points into the body, which SetReply replaces only after
            // the tree is gone, and which nothing changes meanwhile.
            FJSON = TJSONDocument::ParseInPlace(FReply.body);
        } catch (const Exception& e) {
            throw Exception("The server's reply is not JSON: " + e.Message());
        }
    }
    return FJSON->Root();
}

const TJSONObject& TRESTResponse::JSONObject() {
    const TJSONValue& value = JSONValue();
    if (!value.IsObject()) throw Exception("The server's reply is not a JSON object");
    return value;
}

void TRESTResponse::SetReply(THttpReply reply) {
    // The tree goes before the body it points into is replaced.
    FJSON.reset();
    FReply = std::move(reply);
}

void TRESTResponse::Clear() { SetReply(THttpReply()); }

// ----- TRESTRequest --------------------------------------------------------------------------

void TRESTRequest::ClearParams() {
    FHeaders.Clear();
    if (FBody) WipeText(*FBody);
    FBody.reset();
}

void TRESTRequest::AddHeader(const std::string& name, const std::string& value) {
    FHeaders.Add(name, value);
}

void TRESTRequest::SetBody(std::string body) {
    if (FBody) WipeText(*FBody);
    FBody = std::move(body);
}

void TRESTRequest::Execute() {
    THttpRequest request;
    request.method = MethodName(Method);
    request.url = FClient.BaseURL;
    request.headers.Add("Accept", FClient.Accept);
    request.headers.Add("Accept-Charset", FClient.AcceptCharset);
    for (const THttpHeader& header : FHeaders.Items()) request.headers.Add(header.name, header.value);
    if (FBody) {
        request.headers.Add("Content-Type", FClient.ContentType);
        request.body = std::move(*FBody);  // the one copy, wiped once sent
        FBody.reset();
    } else if (Method == TRESTRequestMethod::rmPOST) {
        request.body = std::string();
    }

    // A body may hold a password (the login's): it is wiped as soon as the transfer is over.
    struct TWipeBody {
        std::optional<std::string>& body;
        ~TWipeBody() {
            if (body) WipeText(*body);
        }
    } wipeBody{request.body};
    THttpReply reply = FClient.Transport ? FClient.Transport(request) : FClient.Http().Execute(request);
    FResponse.SetReply(std::move(reply));
    if (FResponse.StatusCode() >= 300 && OnHTTPProtocolError) OnHTTPProtocolError(*this);
}
