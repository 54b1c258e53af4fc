#include "platform/netif/InterfaceAddresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <vector>

namespace {

// The interface's name for a scope ("ethernet_32769"), or the number where it has none.
std::string ScopeName(ULONG index) {
    NET_LUID luid;
    char name[IF_MAX_STRING_SIZE + 1] = {};
    if (ConvertInterfaceIndexToLuid(index, &luid) == NO_ERROR &&
        ConvertInterfaceLuidToNameA(&luid, name, sizeof name) == NO_ERROR)
        return name;
    return std::to_string(index);
}

}  // namespace

std::vector<std::string> InterfaceAddresses() {
    // The list's size is known only by asking: grow the buffer until it fits (an adapter may
    // appear between two calls).
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 4 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (rc != NO_ERROR) return {};

    std::vector<std::string> result;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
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
                if (in6->sin6_scope_id != 0) entry += "%" + ScopeName(in6->sin6_scope_id);
                result.push_back(std::move(entry));
            }
        }
    }
    return result;
}
