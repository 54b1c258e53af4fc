#pragma once
// The local machine's addresses as the network stack lists them, in its order. Tests replace the
// list so that a default address can never lead a test's traffic off the loopback range.

#include <QStringList>

#include <optional>

QStringList LocalAddresses();
// std::nullopt: the network stack's list again.
void SetLocalAddressesForTesting(std::optional<QStringList> addresses);
