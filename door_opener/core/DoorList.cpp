#include "door_opener/core/DoorList.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

std::string DoorIpValueName(std::int64_t n) { return "App_Ormel_IP_" + IntToStr(n); }
std::string DoorNameValueName(std::int64_t n) { return "App_Ormel_NAME_" + IntToStr(n); }
std::string DoorRelayValueName(std::int64_t n) { return "App_Ormel_RELAY_" + IntToStr(n); }
std::string DoorOpenTimeValueName(std::int64_t n) { return "App_Ormel_OPEN_TIME_" + IntToStr(n); }
std::string DoorConfirmValueName(std::int64_t n) { return "App_Ormel_CONFIRM_" + IntToStr(n); }

std::int64_t ReadDoorCount(TRegistry& reg) {
    std::int64_t n = 0;
    while (!reg.ReadString(DoorIpValueName(n)).empty()) ++n;
    return n;
}

namespace {
std::optional<std::int32_t> ReadOptionalInteger(TRegistry& reg, const std::string& name) {
    try {
        return reg.ReadIntegerIfStored(name);
    } catch (const Exception&) {
        return std::nullopt;
    }
}
}  // namespace

DoorRecord ReadDoor(TRegistry& reg, std::int64_t n) {
    DoorRecord door;
    door.ip = reg.ReadString(DoorIpValueName(n));
    door.name = reg.ReadString(DoorNameValueName(n));
    door.relay = ReadOptionalInteger(reg, DoorRelayValueName(n));
    door.openTime = ReadOptionalInteger(reg, DoorOpenTimeValueName(n));
    door.confirm = ReadDoorConfirm(reg, n);
    return door;
}

bool ReadDoorConfirm(TRegistry& reg, std::int64_t n) {
    return ReadOptionalInteger(reg, DoorConfirmValueName(n)).value_or(0) != 0;
}

void StoreDoorConfirm(TRegistry& reg, std::int64_t n, bool confirm) {
    if (confirm)
        reg.WriteBool(DoorConfirmValueName(n), true);
    else
        reg.DeleteValue(DoorConfirmValueName(n));
}

DoorListReading ReadDoorList(TRegistry& reg, FirstDoor first) {
    DoorListReading reading;
    try {
        for (std::int64_t n = 0;; ++n) {
            const bool always = n == 0 && first == FirstDoor::Always;
            if (!always && reg.ReadString(DoorIpValueName(n)).empty()) break;
            reading.doors.push_back(ReadDoor(reg, n));
        }
    } catch (const std::exception& e) {
        reading.failure = e.what();
    }
    return reading;
}

void CopyDoorValues(TRegistry& reg, std::int64_t from, std::int64_t to) {
    reg.WriteString(DoorIpValueName(to), reg.ReadString(DoorIpValueName(from)));
    reg.WriteString(DoorNameValueName(to), reg.ReadString(DoorNameValueName(from)));
    reg.WriteInteger(DoorRelayValueName(to), reg.ReadInteger(DoorRelayValueName(from)));
    reg.WriteInteger(DoorOpenTimeValueName(to), reg.ReadInteger(DoorOpenTimeValueName(from)));
    // Copied as stored (any integer), so the door reads the same at its new index.
    if (const std::optional<std::int32_t> confirm = reg.ReadIntegerIfStored(DoorConfirmValueName(from)))
        reg.WriteInteger(DoorConfirmValueName(to), *confirm);
    else
        reg.DeleteValue(DoorConfirmValueName(to));
}

void OpenDoorIndex(TRegistry& reg, std::int64_t at, std::int64_t count) {
    for (std::int64_t b = count; b >= at + 1; --b) CopyDoorValues(reg, b - 1, b);
    reg.WriteString(DoorIpValueName(at), "");
    reg.WriteString(DoorNameValueName(at), "");
    StoreDoorConfirm(reg, at, false);
}

void CloseDoorIndex(TRegistry& reg, std::int64_t at, std::int64_t count) {
    const std::int64_t last = count - 1;
    for (std::int64_t i = at; i < last; ++i) CopyDoorValues(reg, i + 1, i);
    reg.DeleteValue(DoorIpValueName(last));
    reg.DeleteValue(DoorNameValueName(last));
    reg.DeleteValue(DoorRelayValueName(last));
    reg.DeleteValue(DoorOpenTimeValueName(last));
    reg.DeleteValue(DoorConfirmValueName(last));
}
