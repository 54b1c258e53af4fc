#pragma once
// Synchronous HTTP/HTTPS transfers through libcurl, on the caller's thread.
//
// Fixed policy: redirects are never followed (a 3xx reply is returned as it is); TLS peer
// certificate and host name are always verified (there is no switch to turn that off); proxies
// come from the environment as curl takes them by default (http_proxy, https_proxy, no_proxy).
//
// Thread rules: one THttpClient serves one transfer at a time; it keeps one curl handle so that
// connections are reused between transfers. Different clients may run on different threads.
// Construction is cheap: libcurl and TLS are initialised by the first Execute of the process.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct THttpHeader {
    std::string name;
    std::string value;
};

// Header list in the order given or received; names match without regard to ASCII case.
class THttpHeaders {
public:
    void Add(std::string name, std::string value);
    void Clear() { FItems.clear(); }
    // The value of the first header named `name`, or nullptr.
    const std::string* Find(std::string_view name) const;
    const std::vector<THttpHeader>& Items() const { return FItems; }
    bool Empty() const { return FItems.empty(); }

private:
    std::vector<THttpHeader> FItems;
};

struct THttpRequest {
    std::string method = "GET";          // sent as given ("GET", "POST", "PUT", "DELETE", ...)
    std::string url;                     // absolute http:// or https:// URL
    THttpHeaders headers;                // sent in order; values must hold no CR or LF
    std::optional<std::string> body;     // sent as given; an empty text sends Content-Length: 0
};

struct THttpReply {
    long status = 0;                     // HTTP status code of the final reply
    std::string reason;                  // reason phrase of the status line (may be empty)
    THttpHeaders headers;                // headers of the final reply, without the status line
    std::string body;                    // reserved with kBodySpareRoom past an announced length

    // Spare capacity made past a body whose length is announced: a reader that reads whole
    // blocks past a text's end (the JSON reader) can then read the body where it is.
    static constexpr std::size_t kBodySpareRoom = 64;
};

class THttpClient {
public:
    THttpClient();
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // Time allowed to set up the connection (TCP and TLS), in seconds; default 10.
    void SetConnectTimeoutSeconds(long seconds);
    long ConnectTimeoutSeconds() const { return FConnectTimeout; }
    // A transfer is aborted when no byte moved either way for this many seconds, counted from its
    // start (so it also bounds a connection attempt); default 30.
    void SetStallTimeoutSeconds(long seconds);
    long StallTimeoutSeconds() const { return FStallTimeout; }
    // Low-speed rule: a transfer is aborted when fewer than `bytesPerSecond` bytes a second
    // moved (either way, averaged over the last `seconds`); defaults 1024 bytes over 30 s. A
    // rate of 0 turns the rule off; the time must be at least 1 second.
    void SetLowSpeedLimit(long bytesPerSecond, long seconds);
    long LowSpeedBytesPerSecond() const { return FLowSpeedBytes; }
    long LowSpeedSeconds() const { return FLowSpeedSeconds; }
    // Ceiling on one whole transfer, connection included, in seconds; default 120.
    void SetTotalTimeoutSeconds(long seconds);
    long TotalTimeoutSeconds() const { return FTotalTimeout; }
    // Largest reply taken, headers and body together, in bytes; default 256 MiB. A reply that
    // announces or reaches more is abandoned as it arrives, never held whole.
    void SetMaxReplyBytes(std::uint64_t bytes);
    std::uint64_t MaxReplyBytes() const { return FMaxReplyBytes; }
    // PEM file of extra CAs to trust besides the system's store (a private CA, the tests' CA); empty: the system's store alone.
    void SetCAFile(std::string path) { FCAFile = std::move(path); }
    const std::string& CAFile() const { return FCAFile; }

    // Runs one transfer and returns the reply, whatever its status. Raises Exception with curl's
    // message for a transport failure (no connection, TLS failure, bad URL, header holding CR or
    // LF) and with a message of its own for a broken limit (stall, low speed, total time, reply
    // size: the last names the cap, "... larger than the limit of 256 MiB"); a URL that is not http:// or https:// is refused before any look-up.
    // Never logs anything. The first call also initialises the library; should that fail, it
    // raises "Cannot initialise the HTTP library".
    THttpReply Execute(const THttpRequest& request);

private:
    struct Handle;
    std::unique_ptr<Handle> FHandle;  // made by the first Execute
    long FConnectTimeout = 10;
    long FStallTimeout = 30;
    long FLowSpeedBytes = 1024;
    long FLowSpeedSeconds = 30;
    long FTotalTimeout = 120;
    std::uint64_t FMaxReplyBytes = std::uint64_t{256} << 20;
    std::string FCAFile;
};
