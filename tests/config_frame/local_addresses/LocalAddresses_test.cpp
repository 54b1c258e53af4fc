// The default BioStar 2 address comes from the first local address: the platform's own list must
// hold the same addresses in the same order as Qt's interface list, which it replaced.

#include "config_frame/LocalAddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <gtest/gtest.h>

namespace {

TEST(LocalAddresses, SameAddressesInTheSameOrderAsQtsInterfaceList) {
    QStringList qt;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) qt << a.toString();
    const QStringList ours = LocalAddresses();
    EXPECT_EQ(ours, qt) << "ours: " << ours.join(' ').toStdString() << "\nQt's: " << qt.join(' ').toStdString();
    // Every machine has its loopback address; an empty list would mean the call failed.
    EXPECT_TRUE(ours.contains("127.0.0.1"));
}

TEST(LocalAddresses, ATestsListReplacesTheSystemsUntilCleared) {
    SetLocalAddressesForTesting(QStringList{"192.0.2.1", "192.0.2.2"});
    EXPECT_EQ(LocalAddresses(), (QStringList{"192.0.2.1", "192.0.2.2"}));
    SetLocalAddressesForTesting(std::nullopt);
    EXPECT_TRUE(LocalAddresses().contains("127.0.0.1"));
}

}  // namespace
