#include "platform/http/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

#include <curl/curl.h>

#ifdef __linux__
#include <linux/tcp.h>  // its tcp_info counts the bytes received; glibc's older copy doesn't
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#endif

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

// A byte count as people read a limit: "256 MiB", "64 KiB" or "1000 bytes".
std::string SizeText(std::uint64_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return IntToStr(static_cast<std::int64_t>(bytes >> 20)) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return IntToStr(static_cast<std::int64_t>(bytes >> 10)) + " KiB";
    return IntToStr(static_cast<std::int64_t>(bytes)) + " bytes";
}

// Receives the reply. A new status line (an interim 1xx reply, a proxy's CONNECT reply) starts
// the header list afresh, so only the final reply's headers are kept. Everything received counts
// towards the size cap as it arrives, and an announced Content-Length beyond the cap ends the
// transfer before its body, so an oversized reply is never held whole.
struct Receiver {
    THttpReply* reply;
    std::uint64_t maxBytes;
    bool checkDeclaredLength;  // off for HEAD, whose Content-Length describes no body sent
    std::uint64_t received = 0;
    std::uint64_t headerBytes = 0;  // of every reply's head so far: curl's progress counts bodies only
    bool tooLarge = false;

    bool Take(std::size_t bytes) {
        received += bytes;
        tooLarge = tooLarge || received > maxBytes;
        return !tooLarge;
    }

    // An announced length: false when it is beyond the cap (a number too long to read is);
    // otherwise room for the body (and THttpReply::kBodySpareRoom past it) is made at once, up to
    // 16 MiB, so that a large reply is not copied again and again as it grows.
    bool TakeDeclaredLength(std::string_view value) {
        std::uint64_t length = 0;
        for (const char c : value) {
            if (c < '0' || c > '9') return true;  // not a length: curl refuses it itself
            if (length > (UINT64_MAX - 9) / 10) return false;
            length = length * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (length > maxBytes) return false;
        reply->body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, 16u << 20)) +
                            THttpReply::kBodySpareRoom);
        return true;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self) {
        Receiver& receiver = *static_cast<Receiver*>(self);
        if (!receiver.Take(size * count)) return 0;  // aborts the transfer
        receiver.reply->body.append(data, size * count);
        return size * count;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
        Receiver& receiver = *static_cast<Receiver*>(self);
        receiver.headerBytes += size * count;
        if (!receiver.Take(size * count)) return 0;
        THttpReply& reply = *receiver.reply;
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
            const std::string_view name = line.substr(0, colon);
            if (receiver.checkDeclaredLength && SameTextAscii(name, "Content-Length") &&
                !receiver.TakeDeclaredLength(value)) {
                receiver.tooLarge = true;
                return 0;
            }
            reply.headers.Add(std::string(name), std::string(value));
        }
        return size * count;
    }
};

// Time limits of one transfer, watched from curl's progress callback (called at least once a
// second). curl's own low-speed check averages over a window that a small request body keeps
// "fast" for seconds after the server went silent, so the bytes moved (either way, reply heads
// included) are watched here: the time since the last byte (stall), the bytes over a sliding
// window (low speed) and the time since the start (total).
struct TransferWatch {
    using Clock = std::chrono::steady_clock;
    enum class Broken { None, Stall, LowSpeed, Total };
    struct Sample {
        Clock::time_point time;
        curl_off_t moved;  // bytes down and up so far
    };

    TransferWatch(long stall, long lowBytes, long lowSeconds, long total, const Receiver& reading,
                  curl_socket_t previousSocket)
        : stallLimit(stall), lowSpeedBytes(lowBytes), lowSpeedWindow(lowSeconds), totalLimit(total),
          receiver(reading), socket(previousSocket) {
        samples.push_back({start, 0});
    }

    static int OnProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
        TransferWatch& watch = *static_cast<TransferWatch*>(self);
        const curl_off_t down = std::max(downNow + static_cast<curl_off_t>(watch.receiver.headerBytes),
                                         watch.SocketBytesReceived());
        watch.broken = watch.Check(down, upNow);
        return watch.broken == Broken::None ? 0 : 1;  // non-zero aborts the transfer
    }

    // curl tells a transfer's socket only once it is over: a new connection's socket is caught
    // as it is set up, a reused one is the one the previous transfer left (`socket`).
    static int OnSocketOpened(void* self, curl_socket_t socket, curlsocktype) {
        static_cast<TransferWatch*>(self)->socket = socket;
        return CURL_SOCKOPT_OK;
    }

    // What the connection's socket has received during this transfer, as the system counts it
    // (Linux; 0 elsewhere). curl hands a reply's head over a line at a time, so a head trickled
    // into one long line would otherwise look like silence. A connection reused from an earlier
    // transfer counts from when this one first saw it.
    curl_off_t SocketBytesReceived() {
#ifdef __linux__
        if (socket == CURL_SOCKET_BAD) return socketBytes;
        tcp_info info{};
        socklen_t size = sizeof info;
        if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
            size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
            return socketBytes;
        const auto count = static_cast<curl_off_t>(info.tcpi_bytes_received);
        if (socket == lastSocket && count >= lastSocketCount) socketBytes += count - lastSocketCount;
        lastSocket = socket;
        lastSocketCount = count;
#endif
        return socketBytes;
    }

    Broken Check(curl_off_t down, curl_off_t up) {
        const Clock::time_point now = Clock::now();
        if (now - start >= totalLimit) return Broken::Total;
        if (down != lastDown || up != lastUp) {
            lastDown = down;
            lastUp = up;
            lastActivity = now;
        } else if (now - lastActivity >= stallLimit) {
            return Broken::Stall;
        }
        if (lowSpeedBytes <= 0) return Broken::None;
        // One sample per quarter second at most: the window holds about 4 per second of it.
        const curl_off_t moved = down + up;
        if (now - samples.back().time >= std::chrono::milliseconds(250)) samples.push_back({now, moved});
        const Clock::time_point windowStart = now - lowSpeedWindow;
        while (samples.size() >= 2 && samples[1].time <= windowStart) samples.pop_front();
        const curl_off_t wanted = static_cast<curl_off_t>(lowSpeedBytes) * lowSpeedWindow.count();
        if (samples.front().time <= windowStart && moved - samples.front().moved < wanted) return Broken::LowSpeed;
        return Broken::None;
    }

    const Clock::time_point start = Clock::now();
    const std::chrono::seconds stallLimit;
    const long lowSpeedBytes;
    const std::chrono::seconds lowSpeedWindow;
    const std::chrono::seconds totalLimit;
    const Receiver& receiver;
    curl_socket_t socket;
    curl_socket_t lastSocket = CURL_SOCKET_BAD;
    curl_off_t lastSocketCount = 0;
    curl_off_t socketBytes = 0;
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    Clock::time_point lastActivity = start;
    std::deque<Sample> samples;
    Broken broken = Broken::None;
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

void THttpClient::SetLowSpeedLimit(long bytesPerSecond, long seconds) {
    // Bounded so that rate times window stays far inside 64 bits.
    if (bytesPerSecond < 0 || bytesPerSecond > (1L << 30)) {
        throw Exception("The low-speed limit must be from 0 to 1 GiB per second");
    }
    if (seconds < 1 || seconds > 86400) throw Exception("The low-speed time must be from 1 second to 1 day");
    FLowSpeedBytes = bytesPerSecond;
    FLowSpeedSeconds = seconds;
}

void THttpClient::SetTotalTimeoutSeconds(long seconds) {
    if (seconds < 1) throw Exception("The total time-out must be at least 1 second");
    FTotalTimeout = seconds;
}

void THttpClient::SetMaxReplyBytes(std::uint64_t bytes) {
    if (bytes < 1) throw Exception("The reply size limit must be at least 1 byte");
    FMaxReplyBytes = bytes;
}

THttpReply THttpClient::Execute(const THttpRequest& request) {
    // Checked here and not left to curl, which would guess a scheme and look the text up as a host.
    if (!HasHttpScheme(request.url)) throw Exception("Invalid URL '" + request.url + "': not http:// or https://");
    if (!FHandle) FHandle = std::make_unique<Handle>();
    CURL* curl = FHandle->curl;
    // The previous transfer's connection, if it is still open: this one may reuse it.
    curl_socket_t previousSocket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &previousSocket) != CURLE_OK) previousSocket = CURL_SOCKET_BAD;
    // Reset drops the previous transfer's options but keeps live connections for reuse.
    curl_easy_reset(curl);

    THttpReply reply;
    Receiver receiver{&reply, FMaxReplyBytes, request.method != "HEAD"};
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
    TransferWatch watch(FStallTimeout, FLowSpeedBytes, FLowSpeedSeconds, FTotalTimeout, receiver, previousSocket);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &TransferWatch::OnSocketOpened);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &watch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferWatch::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // Larger reads than the default 16 KiB: fewer callbacks for replies of megabytes.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L << 10);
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
    switch (watch.broken) {
        case TransferWatch::Broken::Stall:
            throw Exception("Operation timed out: no data for " + IntToStr(FStallTimeout) + " seconds");
        case TransferWatch::Broken::LowSpeed:
            throw Exception("Operation too slow: less than " + IntToStr(FLowSpeedBytes) + " bytes per second over " +
                            IntToStr(FLowSpeedSeconds) + " seconds");
        case TransferWatch::Broken::Total:
            throw Exception("Operation timed out: the call took longer than " + IntToStr(FTotalTimeout) + " seconds");
        case TransferWatch::Broken::None:
            break;
    }
    if (receiver.tooLarge) {
        throw Exception("The server's reply is larger than the limit of " + SizeText(FMaxReplyBytes));
    }
    if (code != CURLE_OK) {
        throw Exception(error[0] != '\0' ? std::string(error) : std::string(curl_easy_strerror(code)));
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}
