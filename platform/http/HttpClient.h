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
    std::string body;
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
    // PEM file of extra CAs to trust besides the system's store (a private CA, the tests' CA); empty: the system's store alone.
    void SetCAFile(std::string path) { FCAFile = std::move(path); }
    const std::string& CAFile() const { return FCAFile; }

    // Runs one transfer and returns the reply, whatever its status. Raises Exception with curl's
    // message for a transport failure (no connection, time-out, TLS failure, bad URL, header
    // holding CR or LF); a URL that is not http:// or https:// is refused before any look-up.
    // Never logs anything. The first call also initialises the library; should that fail, it
    // raises "Cannot initialise the HTTP library".
    THttpReply Execute(const THttpRequest& request);

private:
    struct Handle;
    std::unique_ptr<Handle> FHandle;  // made by the first Execute
    long FConnectTimeout = 10;
    long FStallTimeout = 30;
    std::string FCAFile;
};
