/*
 * Sets Enabled and Key before reading "label", so a missing label leaves both set.
 */
#include "bs2_api/TTnaKey.h"

#include "bs2_api/ReplyShape.h"

void TTnaKey::Load(const TJSONValue& jv, std::int32_t _key) {
    SetEnabled(RequiredMember(jv, "enabled", "tna.tna_keys[]").AsBoolean());
    SetKey(_key);
    SetName(RequiredMember(jv, "label", "tna.tna_keys[]").Value());
}
