/*
 * Answers with the override list while one is set, and otherwise converts what InterfaceAddresses
 * returns on each call.
 */
#include "config_frame/LocalAddresses.h"

#include "platform/netif/InterfaceAddresses.h"

#include <utility>

namespace {
std::optional<QStringList>& Override() {
    static std::optional<QStringList> list;
    return list;
}
}  // namespace

QStringList LocalAddresses() {
    // Tests whether an override is set, not whether it has entries: an empty list gives no
    // addresses.
    if (Override()) return *Override();
    QStringList result;
    for (const std::string& a : InterfaceAddresses()) result << QString::fromStdString(a);
    return result;
}

std::optional<QStringList> SetLocalAddressesForTesting(std::optional<QStringList> addresses) {
    return std::exchange(Override(), std::move(addresses));
}
