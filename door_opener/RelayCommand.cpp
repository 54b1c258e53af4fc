#include "door_opener/RelayCommand.h"

#include "platform/base/Text.h"

std::string BuildRelayCommand(std::int32_t relay, std::int32_t openTime) {
    std::string text =
        "{\"msgType\": \"ins_inout_relay_operate\", \"msgArg\": {\"sPosition\":\"main\",\"ucRelayNum\":";
    text += IntToStr(relay);
    text += ",\"ucTime_ds\":";
    text += IntToStr(openTime);
    text += "}}";
    return text;
}
