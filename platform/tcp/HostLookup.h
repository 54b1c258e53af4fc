#pragma once
// Name resolution for TTcpClient, bounded by the caller's deadline, with a seam for tests.
//
// A system lookup can block far longer than any time-out and can't be cancelled, so it runs on a
// detached thread that owns its state; the caller stops waiting at its deadline and a late answer
// is dropped. Nothing ever joins that thread, so neither Connect nor a destructor waits for it.

#include "platform/base/ScopedSeam.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Resolves a host name to numeric addresses ("127.0.0.1", "::1") in the order to try them.
// Raises Exception naming the host when it doesn't resolve. May block for any time; runs on a
// thread of its own, so it must not touch the caller's objects.
using THostLookup = std::function<std::vector<std::string>(const std::string& host)>;

// The system's resolver (getaddrinfo, every address family).
std::vector<std::string> SystemHostLookup(const std::string& host);

// Replaces the lookup used by every TTcpClient in the process and returns the previous one; an
// empty function restores SystemHostLookup. Thread-safe; a lookup already running keeps the
// function it started with.
THostLookup SetHostLookup(THostLookup lookup);

// Tests: the lookup used for this object's lifetime, the previous one afterwards.
class ScopedHostLookup : public ScopedSeam<THostLookup> {
public:
    explicit ScopedHostLookup(THostLookup lookup) : ScopedSeam(&SetHostLookup, std::move(lookup)) {}
};

// Runs the current lookup for `host` and waits for it until `deadline`: the addresses, or nothing
// when the deadline passed first. Raises Exception when the lookup fails (or can't be started).
std::optional<std::vector<std::string>> LookUpHostUntil(const std::string& host,
                                                        std::chrono::steady_clock::time_point deadline);
