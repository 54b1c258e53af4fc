#include "door_opener/core/DoorList.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

#include <algorithm>
#include <string_view>
#include <utility>

std::string DoorIpValueName(std::int64_t n) { return "App_Ormel_IP_" + IntToStr(n); }
std::string DoorNameValueName(std::int64_t n) { return "App_Ormel_NAME_" + IntToStr(n); }
std::string DoorRelayValueName(std::int64_t n) { return "App_Ormel_RELAY_" + IntToStr(n); }
std::string DoorOpenTimeValueName(std::int64_t n) { return "App_Ormel_OPEN_TIME_" + IntToStr(n); }
std::string DoorConfirmValueName(std::int64_t n) { return "App_Ormel_CONFIRM_" + IntToStr(n); }

namespace {
// The door a value name belongs to, compared as the registry compares names (an ASCII name in
// any case; a name that differs from every door value name in another way is no door value).
// The index is decimal without leading zeros, as the names are built.
struct DoorValueOf {
    DoorField field;
    std::int64_t n;
};

bool StartsWithFolded(std::string_view name, std::string_view upper) {
    if (name.size() < upper.size()) return false;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const char c = name[i];
        if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) return false;
    }
    return true;
}

std::optional<DoorValueOf> ParseDoorValueName(std::string_view name) {
    static constexpr std::string_view kPrefix = "APP_ORMEL_";
    static constexpr std::pair<std::string_view, DoorField> kFields[] = {
        {"IP_", DoorField::Ip}, {"NAME_", DoorField::Name}, {"RELAY_", DoorField::Relay},
        {"OPEN_TIME_", DoorField::OpenTime}, {"CONFIRM_", DoorField::Confirm}};
    if (!StartsWithFolded(name, kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    for (const auto& [tag, field] : kFields) {
        if (!StartsWithFolded(name, tag)) continue;
        const std::string_view digits = name.substr(tag.size());
        // Up to 18 digits: within std::int64_t, and far more doors than a key holds values.
        if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1)) return std::nullopt;
        std::int64_t n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return DoorValueOf{field, n};
    }
    return std::nullopt;
}

// The text `value` holds, as RegistryTextOf reads it; the name for its message made only then.
std::string TextOf(const RegValueView* value, std::string (*nameOf)(std::int64_t), std::int64_t n) {
    if (std::optional<std::string> text = RegistryTextIfText(value)) return std::move(*text);
    return RegistryTextOf(value, nameOf(n));  // raises the registry's own failure
}

// Whether a press asks first: an integer other than 0; absent or of another kind, no.
bool ConfirmOf(const RegValueView* value) { return RegistryIntegerIfStoredOf(value).value_or(0) != 0; }
}  // namespace

DoorValues::DoorValues(TRegistry& reg) {
    struct Found {
        DoorValueOf of;
        Stored stored;
    };
    std::vector<Found> found;
    std::size_t values = 0;
    std::int64_t highest = -1;
    reg.ForEachValue([&](std::string_view name, const RegValueView& value) {
        ++values;
        const std::optional<DoorValueOf> of = ParseDoorValueName(name);
        if (!of) return;
        found.push_back({*of, Keep(value)});
        highest = std::max(highest, of->n);
    });
    // Door n of the list needs the n + 1 IPs before it: no door at or past `values` is in it.
    doors_.resize(static_cast<std::size_t>(std::min<std::int64_t>(highest + 1, static_cast<std::int64_t>(values))));
    for (const Found& f : found)
        if (f.of.n < static_cast<std::int64_t>(doors_.size()))
            doors_[static_cast<std::size_t>(f.of.n)][static_cast<std::size_t>(f.of.field)] = f.stored;
}

DoorValues::DoorValues(TRegistry& reg, std::int64_t n) : first_(n), doors_(1) {
    const auto values = reg.ReadRawValues({DoorIpValueName(n), DoorNameValueName(n), DoorRelayValueName(n),
                                           DoorOpenTimeValueName(n), DoorConfirmValueName(n)});
    for (std::size_t field = 0; field < values.size(); ++field)
        if (values[field]) doors_[0][field] = Keep(ViewOf(*values[field]));
}

DoorValues::Stored DoorValues::Keep(const RegValueView& value) {
    const Stored stored{value.type, static_cast<std::uint32_t>(value.size), data_.size(), true};
    if (value.size) data_.insert(data_.end(), value.data, value.data + value.size);
    return stored;
}

const RegValueView* DoorValues::Find(DoorField field, std::int64_t n, RegValueView& view) const {
    if (n < first_ || n - first_ >= static_cast<std::int64_t>(doors_.size())) return nullptr;
    const Stored& s = doors_[static_cast<std::size_t>(n - first_)][static_cast<std::size_t>(field)];
    if (!s.stored) return nullptr;
    view = RegValueView{s.type, data_.data() + s.offset, s.size};
    return &view;
}

std::int64_t DoorValues::Count() const {
    std::int64_t n = 0;
    for (RegValueView ip; !TextOf(Find(DoorField::Ip, n, ip), DoorIpValueName, n).empty();) ++n;
    return n;
}

DoorRecord DoorValues::Door(std::int64_t n) const {
    RegValueView view;
    DoorRecord door;
    door.ip = TextOf(Find(DoorField::Ip, n, view), DoorIpValueName, n);
    ReadAfterIp(door, n);
    return door;
}

void DoorValues::ReadAfterIp(DoorRecord& door, std::int64_t n) const {
    RegValueView view;
    door.name = TextOf(Find(DoorField::Name, n, view), DoorNameValueName, n);
    door.relay = RegistryIntegerIfStoredOf(Find(DoorField::Relay, n, view));
    door.openTime = RegistryIntegerIfStoredOf(Find(DoorField::OpenTime, n, view));
    door.confirm = ConfirmOf(Find(DoorField::Confirm, n, view));
}

bool ReadDoorConfirm(TRegistry& reg, std::int64_t n) {
    try {
        const std::optional<RegRawValue> raw = reg.ReadRaw(DoorConfirmValueName(n));
        const RegValueView view = raw ? ViewOf(*raw) : RegValueView{};
        return ConfirmOf(raw ? &view : nullptr);
    } catch (const Exception&) {
        return false;  // an unreadable store asks nothing more than a missing value
    }
}

void StoreDoorConfirm(TRegistry& reg, std::int64_t n, bool confirm) {
    if (confirm)
        reg.WriteBool(DoorConfirmValueName(n), true);
    else
        reg.DeleteValue(DoorConfirmValueName(n));
}

DoorListReading DoorValues::List(FirstDoor first, std::int64_t emptyIpsBefore) const {
    DoorListReading reading;
    try {
        for (std::int64_t n = 0;; ++n) {
            RegValueView ip;
            const RegValueView* stored = Find(DoorField::Ip, n, ip);
            const bool always = (n == 0 && first == FirstDoor::Always) || (stored && n < emptyIpsBefore);
            DoorRecord door;
            door.ip = TextOf(stored, DoorIpValueName, n);
            if (!always && door.ip.empty()) break;
            ReadAfterIp(door, n);
            reading.doors.push_back(std::move(door));
        }
    } catch (const std::exception& e) {
        reading.failure = e.what();
    }
    return reading;
}

std::int64_t ReadDoorCount(TRegistry& reg) { return DoorValues(reg).Count(); }

DoorRecord ReadDoor(TRegistry& reg, std::int64_t n) { return DoorValues(reg, n).Door(n); }

DoorListReading ReadDoorList(TRegistry& reg, FirstDoor first, std::int64_t emptyIpsBefore) {
    try {
        return DoorValues(reg).List(first, emptyIpsBefore);
    } catch (const std::exception& e) {
        DoorListReading reading;
        reading.failure = e.what();
        return reading;
    }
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
