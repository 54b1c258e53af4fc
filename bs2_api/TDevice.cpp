/*
 * Fills a device in one pass over its pairs, so the reply's order decides what is already set when
 * a conversion fails. Unknown keys are ignored and a later duplicate overwrites, except that a
 * repeated "tna" appends its keys again.
 */
#include "bs2_api/TDevice.h"

#include <string_view>

#include "bs2_api/ReplyShape.h"

namespace {

void LoadIdName(const TJSONValue& value, TIdName& target) {
    if (!value.IsObject()) return;
    for (const TJSONPair& pair : value.Pairs()) {
        if (pair.Key() == "id") target.SetId(pair.Value().Value());
        else if (pair.Key() == "name") target.SetName(pair.Value().Value());
    }
}

}  // namespace

void TDevice::Load(const TJSONValue& jv) {
    for (const TJSONPair& pair : PairsOf(jv, "device")) {
        const std::string_view key = pair.Key();
        const TJSONValue& value = pair.Value();
        if (key == "id") SetId(value.Value());
        else if (key == "name") SetName(value.Value());
        else if (key == "status") SetStatus(value.AsInteger());
        else if (key == "device_group_id") LoadIdName(value, DeviceGroup);
        else if (key == "device_type_id") LoadIdName(value, DeviceType);
        else if (key == "tna") { if (!value.IsNull()) LoadTna(value); }
    }
}

void TDevice::LoadTna(const TJSONValue& tna) {
    SetTnaMode(RequiredMember(tna, "mode", "tna").Value());
    SetTnaFixedCode(RequiredMember(tna, "fixed_code", "tna").AsInteger());
    // Other texts, such as "True" or "1", give false instead of a conversion error.
    SetTnaRequired(RequiredMember(tna, "required", "tna").Text() == "true");
    const TJSONValue* keys = tna.Find("tna_keys");
    if (!keys || !keys->IsArray()) return;
    // Counts positions in this array, not in tnaKeys: a second "tna" with two keys numbers them 1
    // and 2 again.
    std::int32_t number = 1;
    for (const TJSONValue& element : keys->Elements()) {
        tnaKeys.push_back(std::make_unique<TTnaKey>());
        tnaKeys.back()->Load(element, number);
        ++number;
    }
}
