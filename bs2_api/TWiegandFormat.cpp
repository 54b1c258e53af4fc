/*
 * Copies the keys found in a JSON object into the format; "length" is read last, so the texts are
 * already set when its conversion raises.
 */
#include "bs2_api/TWiegandFormat.h"

void TWiegandFormat::Load(const TJSONValue& JV) {
    if (const TJSONValue* v = JV.Find("id")) SetId(v->Value());
    if (const TJSONValue* v = JV.Find("name")) SetName(v->Value());
    if (const TJSONValue* v = JV.Find("description")) SetDescription(v->Value());
    if (const TJSONValue* v = JV.Find("length")) SetLength(v->AsInteger());
}
