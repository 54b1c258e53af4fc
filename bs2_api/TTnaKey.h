#pragma once
// One time-and-attendance key of a device (a function key the device offers: "In", "Out", ...).

#include <cstdint>
#include <string>

#include "platform/json/Json.h"

class TTnaKey {
public:
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value) { FEnabled = value; }
    // The key's number: its 1-based position in the device's "tna_keys".
    std::int32_t Key() const { return FKey; }
    void SetKey(std::int32_t value) { FKey = value; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }

    // Enabled := "enabled" read as a Boolean, Key := `_key`, Name := text of "label", in that
    // order. Both keys are required: raises Exception for a missing one or a failed conversion.
    void Load(const TJSONValue& jv, std::int32_t _key);

private:
    bool FEnabled = false;
    std::int32_t FKey = 0;
    std::string FName;
};
