#pragma once
// Checks on a host name before any lookup, so that what can never resolve fails at once.

#include <string>
#include <string_view>

// Raises Exception("Invalid host name ...") naming the fault when `host` can never resolve:
// empty, spaces or control characters, longer than 253 characters, an empty label or one longer
// than 63, a ':', or an all-digit last label (callers try a numeric address first, so these are
// mistyped addresses such as "192.168.1.300"). One trailing dot is allowed.
void CheckHostName(std::string_view host);

// Whether `text` is a numeric IPv6 address ("::1", "2001:db8::7", "fe80::1%eth0": a zone is an
// interface's name or number), the only thing a URL may hold between "[" and "]".
bool IsIPv6Literal(std::string_view text);

// `host` as quoted in messages: control characters shown as '?', cut after 64 characters.
std::string HostForMessage(std::string_view host);

// Whether `host` lies in the "invalid" top-level domain, which by standard never resolves: it is
// answered as not found without asking any name server.
bool InInvalidDomain(std::string_view host);
