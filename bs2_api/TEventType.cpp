/*
 * Fills an event type in one pass over its pairs; a key the reply leaves out keeps the field's
 * earlier value, so reloading an object can mix two replies.
 */
#include "bs2_api/TEventType.h"

#include <string_view>

#include "bs2_api/ReplyShape.h"

void TEventType::Load(const TJSONValue& JV) {
    for (const TJSONPair& pair : PairsOf(JV, "event type")) {
        const std::string_view key = pair.Key();
        const TJSONValue& value = pair.Value();
        if (key == "code") SetCode(value.AsInteger());
        else if (key == "name") SetName(value.Value());
        else if (key == "description") SetDescription(value.Value());
        else if (key == "alterable") SetAlterable(value.AsBoolean());
        else if (key == "enable_alert") SetEnableAlert(value.AsBoolean());
    }
}
