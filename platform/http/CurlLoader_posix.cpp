// libcurl loaded at the first transfer instead of at program start. libcurl pulls in about thirty
// libraries (TLS, SSH, LDAP, IDN, compression, ...) that a program which may never send a request
// would otherwise map and relocate at every start. HttpClient.cpp calls libcurl as usual; the
// entry points it uses are defined here and forward to the library, which the first of them
// opens (thread-safe, once per process). Off Windows only: there the program links libcurl.
//
// Which entry points: every one HttpClient.cpp calls. A new call there fails to link until it is
// added here, so none is ever missed.

#define CURL_DISABLE_TYPECHECK  // the type-checking macros would rename the definitions below
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

// The SONAME of libcurl's ABI 4, the one the headers describe (every libcurl 7.x and 8.x).
constexpr const char* kLibrary = "libcurl.so.4";

struct CurlApi {
    CURLcode (*global_init)(long);
    void (*global_cleanup)();
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    void (*easy_reset)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
    char* (*version)();
};

template <class F>
bool Bind(void* library, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

// The library's entry points, or nullptr when it can't be loaded (then every call fails as curl
// fails without memory). The library stays loaded until the process ends.
const CurlApi* Api() {
    static const CurlApi* api = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return;
        static CurlApi loaded{};
        const bool complete = Bind(library, "curl_global_init", loaded.global_init) &&
                              Bind(library, "curl_global_cleanup", loaded.global_cleanup) &&
                              Bind(library, "curl_easy_init", loaded.easy_init) &&
                              Bind(library, "curl_easy_cleanup", loaded.easy_cleanup) &&
                              Bind(library, "curl_easy_reset", loaded.easy_reset) &&
                              Bind(library, "curl_easy_setopt", loaded.easy_setopt) &&
                              Bind(library, "curl_easy_perform", loaded.easy_perform) &&
                              Bind(library, "curl_easy_getinfo", loaded.easy_getinfo) &&
                              Bind(library, "curl_easy_strerror", loaded.easy_strerror) &&
                              Bind(library, "curl_slist_append", loaded.slist_append) &&
                              Bind(library, "curl_slist_free_all", loaded.slist_free_all) &&
                              Bind(library, "curl_version", loaded.version);
        if (complete) api = &loaded;
    });
    return api;
}

}  // namespace

// The signatures are libcurl's own, whose last named parameter is an enum; clang warns that
// va_start after such a parameter is undefined, but the enum is int-sized on every ABI this
// builds for, and libcurl starts its own lists exactly so.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlApi* api = Api();
    return api ? api->global_init(flags) : CURLE_FAILED_INIT;
}

void curl_global_cleanup(void) {
    if (const CurlApi* api = Api()) api->global_cleanup();
}

CURL* curl_easy_init(void) {
    const CurlApi* api = Api();
    return api ? api->easy_init() : nullptr;
}

void curl_easy_cleanup(CURL* curl) {
    if (const CurlApi* api = Api()) api->easy_cleanup(curl);
}

void curl_easy_reset(CURL* curl) {
    if (const CurlApi* api = Api()) api->easy_reset(curl);
}

// An option's number says the type of its one argument (curl.h's CURLOPTTYPE_* ranges); it is
// read as that type and passed on as that type.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    const CurlApi* api = Api();
    if (api == nullptr) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        rc = api->easy_setopt(curl, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        rc = api->easy_setopt(curl, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        using AnyFunction = void (*)();
        rc = api->easy_setopt(curl, option, va_arg(args, AnyFunction));
    } else if (option < CURLOPTTYPE_BLOB) {
        rc = api->easy_setopt(curl, option, va_arg(args, curl_off_t));
    } else {
        rc = api->easy_setopt(curl, option, va_arg(args, void*));
    }
    va_end(args);
    return rc;
}

CURLcode curl_easy_perform(CURL* curl) {
    const CurlApi* api = Api();
    return api ? api->easy_perform(curl) : CURLE_FAILED_INIT;
}

// Every CURLINFO takes one pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    const CurlApi* api = Api();
    if (api == nullptr) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* out = va_arg(args, void*);
    va_end(args);
    return api->easy_getinfo(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) {
    const CurlApi* api = Api();
    return api ? api->easy_strerror(code) : "The HTTP library (libcurl.so.4) could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const CurlApi* api = Api();
    return api ? api->slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (const CurlApi* api = Api()) api->slist_free_all(list);
}

char* curl_version(void) {
    const CurlApi* api = Api();
    static char unknown[] = "libcurl (not loaded)";
    return api ? api->version() : unknown;
}

}  // extern "C"

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
