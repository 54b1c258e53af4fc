#pragma once
// The local machine's addresses as the network stack lists them, in its order. Tests replace the
// list so that a default address can never lead a test's traffic off the loopback range.

#include "platform/base/ScopedSeam.h"

#include <QStringList>

#include <optional>

QStringList LocalAddresses();
// std::nullopt: the network stack's list again. Returns the list it replaces.
std::optional<QStringList> SetLocalAddressesForTesting(std::optional<QStringList> addresses);

// Tests: `addresses` for this object's lifetime, the previous list afterwards.
class ScopedLocalAddresses : public ScopedSeam<std::optional<QStringList>> {
public:
    explicit ScopedLocalAddresses(QStringList addresses)
        : ScopedSeam(&SetLocalAddressesForTesting, std::move(addresses)) {}
};
