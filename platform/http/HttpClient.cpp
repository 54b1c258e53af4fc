#include "platform/http/HttpClient.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

struct THttpClient::Handle {};
THttpClient::THttpClient() : FHandle(std::make_unique<Handle>()) {}
THttpClient::~THttpClient() = default;
void THttpClient::SetConnectTimeoutSeconds(long seconds) { FConnectTimeout = seconds; }
void THttpClient::SetStallTimeoutSeconds(long seconds) { FStallTimeout = seconds; }
THttpReply THttpClient::Execute(const THttpRequest&) { throw Exception("not implemented"); }

void THttpHeaders::Add(std::string name, std::string value) {
    FItems.push_back({std::move(name), std::move(value)});
}
const std::string* THttpHeaders::Find(std::string_view name) const {
    for (const THttpHeader& h : FItems) if (SameTextAscii(h.name, name)) return &h.value;
    return nullptr;
}
