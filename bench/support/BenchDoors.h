#pragma once
// The door list the benchmarks read: `doors` doors in the settings folder (registry_folder, whose
// identity the caller has set), each with an IP of its own, "Door n", relay n % 3 and time 10,
// written in one transaction. Header-only.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorList.h"
#include "platform/registry/Registry.h"

#include <string>

namespace bench {

inline void StoreDoors(int doors) {
    RegistryTransaction tx;
    TAPIRegistry reg(registry_folder, true);
    for (int n = 0; n < doors; ++n) {
        reg.WriteString(DoorIpValueName(n), "10.0." + std::to_string(n / 250 % 250) + "." + std::to_string(n % 250 + 1));
        reg.WriteString(DoorNameValueName(n), "Door " + std::to_string(n));
        reg.WriteInteger(DoorRelayValueName(n), n % 3);
        reg.WriteInteger(DoorOpenTimeValueName(n), 10);
    }
    tx.Commit();
}

}  // namespace bench
