#include "door_opener/core/RelayCommand.h"

#include "door_opener/core/DoorList.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

namespace {

constexpr std::string_view kHead =
    "{\"msgType\": \"ins_inout_relay_operate\", \"msgArg\": {\"sPosition\":\"main\",\"ucRelayNum\":";
constexpr std::string_view kMiddle = ",\"ucTime_ds\":";
constexpr std::string_view kTail = "}}";

}  // namespace

std::string BuildRelayCommand(std::int32_t relay, std::int32_t openTime) {
    std::string text(kHead);
    text += IntToStr(relay);
    text += kMiddle;
    text += IntToStr(openTime);
    text += kTail;
    return text;
}

std::optional<RelayCommandArgs> ParseRelayCommand(std::string_view text) {
    if (!text.starts_with(kHead) || !text.ends_with(kTail)) return std::nullopt;
    const std::string_view inner = text.substr(kHead.size(), text.size() - kHead.size() - kTail.size());
    const std::size_t middle = inner.find(kMiddle);
    if (middle == std::string_view::npos) return std::nullopt;
    RelayCommandArgs args;
    if (!TryStrToInt(inner.substr(0, middle), args.relay) ||
        !TryStrToInt(inner.substr(middle + kMiddle.size()), args.openTime))
        return std::nullopt;
    // Only the builder's own spelling counts: no "+1", "01" or spaces that a lenient integer
    // reader would take.
    if (BuildRelayCommand(args.relay, args.openTime) != text) return std::nullopt;
    return args;
}

DoorOpening ReadDoorOpening(TRegistry& reg, std::int64_t n) { return DoorOpeningOf(DoorValues(reg, n), n); }

DoorOpening DoorOpeningOf(const DoorValues& values, std::int64_t n) {
    RegValueView view;
    DoorOpening opening;
    opening.host = RegistryTextOf(values.Find(DoorField::Ip, n, view), DoorIpValueName(n));
    const std::int32_t relay = RegistryIntegerOf(values.Find(DoorField::Relay, n, view), DoorRelayValueName(n));
    const std::int32_t openTime =
        RegistryIntegerOf(values.Find(DoorField::OpenTime, n, view), DoorOpenTimeValueName(n));
    opening.command = BuildRelayCommand(relay, openTime);
    return opening;
}
