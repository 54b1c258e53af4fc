#pragma once
// One device (reader, controller) of the BioStar 2 server, with its time-and-attendance setup.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bs2_api/TIdName.h"
#include "bs2_api/TTnaKey.h"
#include "platform/json/Json.h"

class TDevice {
public:
    const std::string& Id() const { return FId; }
    void SetId(const std::string& value) { FId = value; }
    const std::string& Name() const { return FName; }
    void SetName(const std::string& value) { FName = value; }
    std::int32_t Status() const { return FStatus; }
    void SetStatus(std::int32_t value) { FStatus = value; }
    const std::string& TnaMode() const { return FTnaMode; }
    void SetTnaMode(const std::string& value) { FTnaMode = value; }
    std::int32_t TnaFixedCode() const { return FTnaFixedCode; }
    void SetTnaFixedCode(std::int32_t value) { FTnaFixedCode = value; }
    bool TnaRequired() const { return FTnaRequired; }
    void SetTnaRequired(bool value) { FTnaRequired = value; }

    TIdName DeviceGroup;
    TIdName DeviceType;
    std::vector<std::unique_ptr<TTnaKey>> tnaKeys;

    // Walks the pairs of `jv` (one device) in order: "id", "name", "status" (integer),
    // "device_group_id" and "device_type_id" ("id" and "name"; skipped when no object), and
    // "tna": "mode", "fixed_code" (integer) and "required" (true exactly for the text "true"),
    // all three required, then one key per element of "tna_keys" (when an array), numbered from
    // 1 and appended before it is loaded. A null "tna" counts as absent. Raises Exception for a
    // missing required key or a failed conversion; what was loaded before stays.
    void Load(const TJSONValue& jv);

private:
    void LoadTna(const TJSONValue& tna);

    std::string FId;
    std::string FName;
    std::int32_t FStatus = 0;
    std::string FTnaMode;
    std::int32_t FTnaFixedCode = 0;
    bool FTnaRequired = false;
};
