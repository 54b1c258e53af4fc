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

// The members of one event that the record reads, each the first of its name, found in one
// pass over the event (a reply holds thousands of events).
struct EventMembers {
    explicit EventMembers(const TJSONValue& event) {
        if (!event.IsObject()) return;
        for (const TJSONPair& pair : event.Pairs()) {
            const std::string_view key = pair.Key();
            const TJSONValue* value = &pair.Value();
            const auto take = [value](const TJSONValue*& slot) {
                if (!slot) slot = value;
            };
            switch (key.size()) {
                case 2: if (key == "id") take(id); break;
                case 4: if (key == "hint") take(hint); break;
                case 6: if (key == "is_dst") take(isDst); break;
                case 7: if (key == "user_id") take(user); else if (key == "tna_key") take(tnaKey); break;
                case 8: if (key == "datetime") take(datetime); else if (key == "timezone") take(timezone); break;
                case 9: if (key == "device_id") take(device); break;
                case 13: if (key == "user_group_id") take(userGroup); break;
                case 15: if (key == "server_datetime") take(serverDatetime); break;
                default: break;
            }
        }
    }

    const TJSONValue* id = nullptr;
    const TJSONValue* serverDatetime = nullptr;
    const TJSONValue* datetime = nullptr;
    const TJSONValue* tnaKey = nullptr;
    const TJSONValue* hint = nullptr;
    const TJSONValue* user = nullptr;
    const TJSONValue* userGroup = nullptr;
    const TJSONValue* device = nullptr;
    const TJSONValue* timezone = nullptr;
    const TJSONValue* isDst = nullptr;
};

const TJSONValue& Required(const TJSONValue* member, std::string_view key) {
    if (!member) throw Exception("'event' in the reply holds no '" + std::string(key) + "'");
    return *member;
}

// The member `key` of the event's object `parent` ("timezone.hour"); raises when missing.
const TJSONValue& InnerMember(const TJSONValue* parent, std::string_view parentKey, std::string_view key) {
    const TJSONValue* value = parent ? parent->Find(key) : nullptr;
    if (!value) throw Exception("The event holds no '" + std::string(parentKey) + "." + std::string(key) + "'");
    return *value;
}

// The device's offset from UTC in minutes, or raises when the event does not tell it.
std::int64_t DeviceOffsetMinutes(const EventMembers& event) {
    // 64-bit: hours and halves are the server's 32-bit numbers and must not overflow.
    std::int64_t offset = std::int64_t{InnerMember(event.timezone, "timezone", "hour").AsInteger()} * 60 +
                          std::int64_t{InnerMember(event.timezone, "timezone", "half").AsInteger()} * 30;
    if (InnerMember(event.timezone, "timezone", "negative").Text() == "1") offset = -offset;
    offset += std::int64_t{Required(event.isDst, "is_dst").AsInteger()} * 60;  // after the sign: DST always adds
    // Devices marked so report times the server has already shifted.
    if (InnerMember(event.device, "device_id", "name").Text().find("[OLD]") != std::string_view::npos) {
        throw Exception("Desplaçament horari fixat pel servidor");
    }
    if (offset > kMaxZoneOffsetMinutes || offset < -kMaxZoneOffsetMinutes) {
        throw Exception("Zone offset beyond any real zone");
    }
    return offset;
}

std::string DeviceTime(const EventMembers& event) {
    try {
        const std::int64_t offset = DeviceOffsetMinutes(event);
        return DateToISO8601(Required(event.datetime, "datetime").AsISO8601().AddMinutes(offset));
    } catch (const Exception&) {
        // The computer's own zone stands in for the device's; its failure goes to the caller.
        const TDateTime utc = Required(event.datetime, "datetime").AsISO8601();
        return DateToISO8601(utc.ToLocal(), utc.LocalOffsetMinutes());
    }
}

// Id (the inner key `idKey`, required) and name (empty when absent) of a present reference; a
// null counts as absent.
void LoadReference(const TJSONValue* object, std::string_view idKey, std::string_view where, TIdName& target) {
    if (!object || object->IsNull()) return;
    target.SetId(RequiredMember(*object, idKey, where).Value());
    const TJSONValue* name = object->Find("name");
    target.SetName(name ? name->Value() : std::string());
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
    const EventMembers event(JV);
    SetId(Required(event.id, "id").AsInteger());
    SetServerDatetime(Required(event.serverDatetime, "server_datetime").Value());
    SetDatetime(Required(event.datetime, "datetime").Value());
    SetDatetimeZone(DeviceTime(event));
    std::int32_t tnaKey = 0;
    if (!event.tnaKey || !TryStrToInt(event.tnaKey->Text(), tnaKey)) tnaKey = 0;
    SetTnaKey(tnaKey);
    SetHint(Required(event.hint, "hint").Value());
    LoadReference(event.user, "user_id", "user_id", User);
    LoadReference(event.userGroup, "id", "user_group_id", UserGroup);
    LoadReference(event.device, "id", "device_id", Device);
}

std::string TMarcatge::GetDatetimeZone(const TJSONValue& JV) { return DeviceTime(EventMembers(JV)); }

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
