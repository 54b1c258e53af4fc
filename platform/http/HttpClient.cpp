#include "platform/http/HttpClient.h"

#include <chrono>
#include <mutex>

#include <curl/curl.h>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

// ----- THttpHeaders --------------------------------------------------------------------------

void THttpHeaders::Add(std::string name, std::string value) {
    FItems.push_back({std::move(name), std::move(value)});
}

const std::string* THttpHeaders::Find(std::string_view name) const {
    for (const THttpHeader& header : FItems) {
        if (SameTextAscii(header.name, name)) return &header.value;
    }
    return nullptr;
}

// ----- THttpClient ---------------------------------------------------------------------------

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw Exception("Cannot initialise the HTTP library");
        }
    });
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// Frees a curl header list on every path.
struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void Append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) throw Exception("Out of memory building the request headers");
        list = grown;
    }
};

// Receives the reply. A new status line (an interim 1xx reply, a proxy's CONNECT reply) starts
// the header list afresh, so only the final reply's headers are kept.
struct Receiver {
    THttpReply* reply;

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        static_cast<Receiver*>(self)->reply->body.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        THttpReply& reply = *static_cast<Receiver*>(self)->reply;
        std::string_view line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            reply.headers.Clear();
            reply.reason.clear();
            // "HTTP/1.1 200 OK": the reason is what follows the second space.
            const std::size_t first = line.find(' ');
            const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
            if (second != std::string_view::npos) reply.reason = std::string(line.substr(second + 1));
        } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            reply.headers.Add(std::string(line.substr(0, colon)), std::string(value));
        }
        return size * count;
    }
};

// Stall watch: curl's own low-speed check averages over a window that a small request body keeps
// "fast" for seconds after the server went silent, so the time since the last byte moved (either
// way) is watched here. curl calls this at least once a second.
struct StallWatch {
    using Clock = std::chrono::steady_clock;
    long limitSeconds;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    Clock::time_point lastActivity = Clock::now();
    bool stalled = false;

    static int OnProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
        StallWatch& watch = *static_cast<StallWatch*>(self);
        const Clock::time_point now = Clock::now();
        if (downNow != watch.lastDown || upNow != watch.lastUp) {
            watch.lastDown = downNow;
            watch.lastUp = upNow;
            watch.lastActivity = now;
            return 0;
        }
        if (now - watch.lastActivity >= std::chrono::seconds(watch.limitSeconds)) {
            watch.stalled = true;
            return 1;  // aborts the transfer
        }
        return 0;
    }
};

bool HasHttpScheme(const std::string& url) {
    const std::string lower = AsciiLower(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

struct THttpClient::Handle {
    CURL* curl = nullptr;
    Handle() {
        GlobalInit();
        curl = curl_easy_init();
        if (curl == nullptr) throw Exception("Cannot initialise the HTTP library");
    }
    ~Handle() { curl_easy_cleanup(curl); }
};

// The library (and TLS with it) is initialised and the handle made by the first transfer, so a
// program that never sends a request doesn't pay for either.
THttpClient::THttpClient() = default;
THttpClient::~THttpClient() = default;

void THttpClient::SetConnectTimeoutSeconds(long seconds) {
    if (seconds < 1) throw Exception("The connect time-out must be at least 1 second");
    FConnectTimeout = seconds;
}

void THttpClient::SetStallTimeoutSeconds(long seconds) {
    if (seconds < 1) throw Exception("The stall time-out must be at least 1 second");
    FStallTimeout = seconds;
}

THttpReply THttpClient::Execute(const THttpRequest& request) {
    // Checked here and not left to curl, which would guess a scheme and look the text up as a host.
    if (!HasHttpScheme(request.url)) throw Exception("Invalid URL '" + request.url + "': not http:// or https://");
    if (!FHandle) FHandle = std::make_unique<Handle>();
    CURL* curl = FHandle->curl;
    // Reset drops the previous transfer's options but keeps live connections for reuse.
    curl_easy_reset(curl);

    THttpReply reply;
    Receiver receiver{&reply};
    HeaderList headers;
    char error[CURL_ERROR_SIZE] = {};

    bool hasContentType = false;
    for (const THttpHeader& header : request.headers.Items()) {
        if (HasLineBreak(header.name) || HasLineBreak(header.value) ||
            header.name.find(':') != std::string::npos || header.name.empty()) {
            throw Exception("Invalid HTTP header '" + header.name + "'");
        }
        hasContentType = hasContentType || SameTextAscii(header.name, "Content-Type");
        // "Name;" is curl's way of sending a header with an empty value ("Name:" would drop it).
        headers.Append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    if (request.body) {
        // curl would add a form content type of its own, and a 100-continue wait for large bodies.
        if (!hasContentType) headers.Append("Content-Type:");
        headers.Append("Expect:");
    }

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!FCAFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, FCAFile.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, FConnectTimeout);
    StallWatch stall{FStallTimeout};
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &StallWatch::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stall);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Receiver::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Receiver::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &receiver);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    if (request.body) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
        if (request.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    // The buffers above die with this call: no option may keep pointing at them.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    if (stall.stalled) {
        throw Exception("Operation timed out: no data for " + IntToStr(FStallTimeout) + " seconds");
    }
    if (code != CURLE_OK) {
        throw Exception(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}
