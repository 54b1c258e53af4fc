#include "platform/netif/InterfaceAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace {

struct Interface {
    std::string name;
    bool up = false;
    std::vector<std::string> v4;
    std::vector<std::string> v6;
};

// Reads any family other than AF_INET as a sockaddr_in6, so the caller must filter families first.
// Empty when the address can't be converted.
std::string AddressText(const sockaddr* address, const char* interfaceName) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return {};
        return text;
    }
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return {};
    std::string result = text;
    if (in6->sin6_scope_id != 0) {
        char name[IF_NAMESIZE] = {};
        result += '%';
        // The scope's index may no longer resolve to a name; the name from the list entry then
        // stands in.
        result += if_indextoname(in6->sin6_scope_id, name) ? std::string(name) : std::string(interfaceName);
    }
    return result;
}

}  // namespace

std::vector<std::string> InterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);

    // getifaddrs gives every interface's link entry first (in the system's interface order), then
    // the IPv4 addresses of all interfaces, then the IPv6 ones: regroup by interface.
    std::vector<Interface> interfaces;
    const auto find = [&interfaces](const char* name) -> Interface& {
        auto it = std::find_if(interfaces.begin(), interfaces.end(),
                               [name](const Interface& i) { return i.name == name; });
        if (it != interfaces.end()) return *it;
        interfaces.emplace_back();
        interfaces.back().name = name;
        return interfaces.back();
    };
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        // Looked up before the address checks, so an entry without an address still fixes its
        // interface's place and up state. The reference holds only until the next find, which may
        // grow the vector.
        Interface& interface = find(entry->ifa_name);
        interface.up = interface.up || (entry->ifa_flags & IFF_UP) != 0;
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        std::string text = AddressText(entry->ifa_addr, entry->ifa_name);
        if (text.empty()) continue;
        (family == AF_INET ? interface.v4 : interface.v6).push_back(std::move(text));
    }

    std::vector<std::string> result;
    for (Interface& interface : interfaces) {
        if (!interface.up) continue;
        for (std::string& a : interface.v4) result.push_back(std::move(a));
        for (std::string& a : interface.v6) result.push_back(std::move(a));
    }
    return result;
}
