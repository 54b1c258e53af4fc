/*
 * Bounds a name lookup that cannot itself be interrupted. The caller starts a detached thread and
 * waits on a state both hold; the thread stores addresses or an error text there and signals, and
 * the caller returns the addresses, throws the error or gives up at the deadline. The installed
 * lookup sits behind a separate process-wide mutex.
 */
#include "platform/tcp/HostLookup.h"

#include "platform/base/Exception.h"
#include "platform/tcp/HostName.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

std::mutex gLookupMutex;
THostLookup gLookup;  // empty: the system resolver

// Returns a copy, so the mutex is held only for the copying and not while a slow lookup runs.
THostLookup CurrentLookup() {
    std::lock_guard lock(gLookupMutex);
    return gLookup ? gLookup : THostLookup(SystemHostLookup);
}

// Shared by the waiting caller and the lookup thread; whichever lets go last frees it.
struct TLookupState {
    std::mutex mutex;
    std::condition_variable done_changed;
    bool done = false;
    std::vector<std::string> addresses;
    std::string error;
};

}  // namespace

std::vector<std::string> SystemHostLookup(const std::string& host) {
    namespace ip = boost::asio::ip;
    // A synchronous resolve calls getaddrinfo on this thread; no resolver worker thread starts.
    boost::asio::io_context context;
    ip::tcp::resolver resolver(context);
    boost::system::error_code error;
    // The empty service name asks for addresses alone; the caller adds the port itself.
    const auto results = resolver.resolve(host, "", ip::resolver_base::flags(), error);
    if (error || results.empty())
        throw Exception("Host name not found: " + HostForMessage(host) +
                        (error ? " (" + error.message() + ")" : std::string()));
    std::vector<std::string> addresses;
    for (const auto& entry : results) {
        std::string address = entry.endpoint().address().to_string();
        bool seen = false;
        // Drops repeats but keeps the resolver's order, which is the order in which connections
        // are tried.
        for (const auto& a : addresses)
            seen = seen || a == address;
        if (!seen)
            addresses.push_back(std::move(address));
    }
    return addresses;
}

THostLookup SetHostLookup(THostLookup lookup) {
    std::lock_guard lock(gLookupMutex);
    return std::exchange(gLookup, std::move(lookup));
}

std::optional<std::vector<std::string>> LookUpHostUntil(const std::string& host,
                                                        std::chrono::steady_clock::time_point deadline) {
    auto state = std::make_shared<TLookupState>();
    try {
        // CurrentLookup runs here on the calling thread, so a later SetHostLookup does not affect
        // this call. Everything is captured by value because the thread may outlive this stack
        // frame.
        std::thread([state, lookup = CurrentLookup(), host] {
            std::vector<std::string> addresses;
            std::string error;
            // An exception leaving a thread function would terminate the process, so each one
            // becomes a text for the waiting caller to throw.
            try {
                addresses = lookup(host);
                if (addresses.empty())
                    error = "Host name not found: " + HostForMessage(host);
            } catch (const std::exception& e) {
                error = e.what();
            } catch (...) {
                error = "Host name lookup failed: " + HostForMessage(host);
            }
            std::lock_guard lock(state->mutex);
            state->addresses = std::move(addresses);
            state->error = std::move(error);
            state->done = true;
            state->done_changed.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        throw Exception("Could not start the lookup of " + HostForMessage(host) + ": " + e.what());
    }
    std::unique_lock lock(state->mutex);
    // The predicate covers a spurious wake-up and an answer stored before the wait began.
    if (!state->done_changed.wait_until(lock, deadline, [&] { return state->done; }))
        return std::nullopt;
    if (!state->error.empty())
        throw Exception(state->error);
    // Once done is set the thread writes nothing more to the state, so the addresses can be moved
    // out.
    return std::move(state->addresses);
}
