#include "door_opener/RelayCommand.h"

#include "door_opener/DoorList.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

std::string BuildRelayCommand(std::int32_t relay, std::int32_t openTime) {
    std::string text =
        "{\"msgType\": \"ins_inout_relay_operate\", \"msgArg\": {\"sPosition\":\"main\",\"ucRelayNum\":";
    text += IntToStr(relay);
    text += ",\"ucTime_ds\":";
    text += IntToStr(openTime);
    text += "}}";
    return text;
}

DoorOpening ReadDoorOpening(TRegistry& reg, std::int64_t n) {
    DoorOpening opening;
    opening.host = reg.ReadString(DoorIpValueName(n));
    const std::int32_t relay = reg.ReadInteger(DoorRelayValueName(n));
    const std::int32_t openTime = reg.ReadInteger(DoorOpenTimeValueName(n));
    opening.command = BuildRelayCommand(relay, openTime);
    return opening;
}
