/*
 * Fetches the adapter list from GetAdaptersAddresses into one buffer and walks it in the system's
 * order, keeping adapters that are up. IPv4 texts go straight to the result, while IPv6 ones wait
 * until their adapter is done.
 */
#include "platform/netif/InterfaceAddresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

std::vector<std::string> InterfaceAddresses() {
    // The list's size is known only by asking: grow the buffer until it fits (an adapter may
    // appear between two calls).
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    // Starts as an overflow so that the loop runs at least once.
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        // On overflow the call writes the size it needs into `size`, which the next attempt
        // allocates. After four overflows, or on any other error, the list comes back empty.
        rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) return {};

    std::vector<std::string> result;
    // The adapters and their addresses lie inside `buffer`, which must stay alive and unresized
    // during the walk.
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        std::vector<std::string> v6;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            char text[INET6_ADDRSTRLEN] = {};
            if (address->sa_family == AF_INET) {
                const auto* in = reinterpret_cast<const sockaddr_in*>(address);
                if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) result.emplace_back(text);
            } else if (address->sa_family == AF_INET6) {
                const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
                if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) continue;
                std::string entry = text;
                // The scope is written as its number here: scope 12 gives "fe80::1%12".
                if (in6->sin6_scope_id != 0) entry += "%" + std::to_string(in6->sin6_scope_id);
                v6.push_back(std::move(entry));
            }
        }
        // IPv4 before IPv6 within an adapter, as on the other platforms.
        for (std::string& a : v6) result.push_back(std::move(a));
    }
    return result;
}
