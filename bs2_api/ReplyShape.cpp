#include "bs2_api/ReplyShape.h"

#include <string>

#include "platform/base/Exception.h"

// What is left once the value is no object (PairsOf) or no array (ElementsOf): null walks as
// empty, anything else is an error.
std::span<const TJSONPair> reply_shape_detail::PairsOfOther(const TJSONValue& value, std::string_view where) {
    if (value.IsNull()) return {};
    if (!value.IsObject()) {
        throw Exception("'" + std::string(where) + "' in the reply is not a JSON object");
    }
    return value.Pairs();
}

std::span<const TJSONValue> reply_shape_detail::ElementsOfOther(const TJSONValue& value, std::string_view where) {
    if (value.IsNull()) return {};
    if (!value.IsArray()) {
        throw Exception("'" + std::string(where) + "' in the reply is not a JSON array");
    }
    return value.Elements();
}

const TJSONValue& RequiredMember(const TJSONValue& value, std::string_view key, std::string_view where) {
    const TJSONValue* member = value.Find(key);
    if (!member) {
        throw Exception("'" + std::string(where) + "' in the reply holds no '" + std::string(key) + "'");
    }
    return *member;
}
