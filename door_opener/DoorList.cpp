#include "door_opener/DoorList.h"

#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

std::string DoorIpValueName(std::int64_t n) { return "App_Ormel_IP_" + IntToStr(n); }
std::string DoorNameValueName(std::int64_t n) { return "App_Ormel_NAME_" + IntToStr(n); }
std::string DoorRelayValueName(std::int64_t n) { return "App_Ormel_RELAY_" + IntToStr(n); }
std::string DoorOpenTimeValueName(std::int64_t n) { return "App_Ormel_OPEN_TIME_" + IntToStr(n); }

std::int64_t ReadDoorCount(TRegistry& reg) {
    // A gap ends the count: with IPs at 0, 1 and 3 the result is 2.
    std::int64_t n = 0;
    while (!reg.ReadString(DoorIpValueName(n)).empty()) ++n;
    return n;
}
