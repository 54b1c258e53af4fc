#include "config_frame/LocalAddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <utility>

namespace {
std::optional<QStringList>& Override() {
    static std::optional<QStringList> list;
    return list;
}
}  // namespace

QStringList LocalAddresses() {
    if (Override()) return *Override();
    QStringList result;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) result << a.toString();
    return result;
}

std::optional<QStringList> SetLocalAddressesForTesting(std::optional<QStringList> addresses) {
    return std::exchange(Override(), std::move(addresses));
}
