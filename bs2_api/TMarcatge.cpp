#include "bs2_api/TMarcatge.h"

#include <cstdint>
#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/datetime/DateTime.h"

namespace {

// The furthest any real zone lies from UTC, daylight saving included, in minutes.
constexpr std::int64_t kMaxZoneOffsetMinutes = 14 * 60;

// A present object member; a null counts as absent.
const TJSONValue* PresentMember(const TJSONValue& object, std::string_view key) {
    const TJSONValue* member = object.Find(key);
    return member && !member->IsNull() ? member : nullptr;
}

std::int32_t IntegerAt(const TJSONValue& JV, std::string_view path) {
    const TJSONValue* value = JV.FindPath(path);
    if (!value) throw Exception("The event holds no '" + std::string(path) + "'");
    return value->AsInteger();
}

// The device's offset from UTC in minutes, or raises when the event does not tell it.
std::int64_t DeviceOffsetMinutes(const TJSONValue& JV) {
    // 64-bit: hours and halves are the server's 32-bit numbers and must not overflow.
    std::int64_t offset = std::int64_t{IntegerAt(JV, "timezone.hour")} * 60 +
                          std::int64_t{IntegerAt(JV, "timezone.half")} * 30;
    const TJSONValue* negative = JV.FindPath("timezone.negative");
    if (!negative) throw Exception("The event holds no 'timezone.negative'");
    if (negative->Text() == "1") offset = -offset;
    offset += std::int64_t{IntegerAt(JV, "is_dst")} * 60;  // after the sign: DST always adds
    const TJSONValue* deviceName = JV.FindPath("device_id.name");
    if (!deviceName) throw Exception("The event holds no 'device_id.name'");
    // Devices marked so report times the server has already shifted.
    if (deviceName->Text().find("[OLD]") != std::string_view::npos) {
        throw Exception("Desplaçament horari fixat pel servidor");
    }
    if (offset > kMaxZoneOffsetMinutes || offset < -kMaxZoneOffsetMinutes) {
        throw Exception("Zone offset beyond any real zone");
    }
    return offset;
}

// Non-negative decimal digits only, within 64 bits; raises the integer conversion error.
std::int64_t DigitsToInt64(std::string_view text) {
    std::int64_t value = 0;
    bool ok = !text.empty();
    for (const char c : text) {
        if (c < '0' || c > '9' || value > (INT64_MAX - (c - '0')) / 10) {
            ok = false;
            break;
        }
        value = value * 10 + (c - '0');
    }
    if (!ok) throw Exception("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

}  // namespace

void TMarcatge::Load(const TJSONValue& JV) {
    SetId(RequiredMember(JV, "id", "event").AsInteger());
    SetServerDatetime(RequiredMember(JV, "server_datetime", "event").Value());
    SetDatetime(RequiredMember(JV, "datetime", "event").Value());
    SetDatetimeZone(GetDatetimeZone(JV));
    std::int32_t tnaKey = 0;
    const TJSONValue* tna = JV.Find("tna_key");
    if (!tna || !TryStrToInt(tna->Text(), tnaKey)) tnaKey = 0;
    SetTnaKey(tnaKey);
    SetHint(RequiredMember(JV, "hint", "event").Value());

    const auto idAndName = [](const TJSONValue& object, std::string_view idKey, std::string_view where,
                              TIdName& target) {
        target.SetId(RequiredMember(object, idKey, where).Value());
        const TJSONValue* name = object.Find("name");
        target.SetName(name ? name->Value() : std::string());
    };
    if (const TJSONValue* user = PresentMember(JV, "user_id")) idAndName(*user, "user_id", "user_id", User);
    if (const TJSONValue* group = PresentMember(JV, "user_group_id")) {
        idAndName(*group, "id", "user_group_id", UserGroup);
    }
    if (const TJSONValue* device = PresentMember(JV, "device_id")) idAndName(*device, "id", "device_id", Device);
}

std::string TMarcatge::GetDatetimeZone(const TJSONValue& JV) {
    try {
        const std::int64_t offset = DeviceOffsetMinutes(JV);
        return DateToISO8601(RequiredMember(JV, "datetime", "event").AsISO8601().AddMinutes(offset));
    } catch (const Exception&) {
        // The computer's own zone stands in for the device's; its failure goes to the caller.
        const TDateTime utc = RequiredMember(JV, "datetime", "event").AsISO8601();
        return DateToISO8601(utc.ToLocal(), utc.LocalOffsetMinutes());
    }
}

bool TMarcatge::HintBigger(const std::string& t_hint) const {
    const std::size_t mine = Utf16Length(FHint);
    const std::size_t theirs = Utf16Length(t_hint);
    if (mine != theirs) return mine > theirs;
    const std::string_view a(FHint);
    const std::string_view b(t_hint);
    const std::int64_t headA = DigitsToInt64(a.substr(0, 16));
    const std::int64_t headB = DigitsToInt64(b.substr(0, 16));
    if (headA != headB) return headA > headB;
    if (a.size() <= 16) return false;
    return DigitsToInt64(a.substr(16)) > DigitsToInt64(b.substr(16));
}

std::string TMarcatge::DatetimeBigger(const std::string& t_datetime) const {
    if (t_datetime.empty()) return FDatetime;
    TDateTime mine;
    TDateTime theirs;
    if (!TryISO8601ToDate(FDatetime, mine) || !TryISO8601ToDate(t_datetime, theirs)) return FDatetime;
    return mine > theirs ? FDatetime : t_datetime;
}
