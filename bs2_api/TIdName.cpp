/*
 * Looks up each key separately; an absent one keeps its earlier text.
 */
#include "bs2_api/TIdName.h"

void TIdName::Load(const TJSONValue& JV) {
    if (const TJSONValue* id = JV.Find("id")) SetId(id->Value());
    if (const TJSONValue* name = JV.Find("name")) SetName(name->Value());
}
