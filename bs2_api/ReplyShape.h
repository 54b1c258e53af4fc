#pragma once
// Walk steps over a reply whose shape the server decides: a member expected to hold an object or
// an array that holds something else ends the walk with an error naming it, rather than the
// bare "not an object" of the JSON layer. A null stands for "nothing there" and walks as empty.

#include <span>
#include <string_view>

#include "platform/json/Json.h"

namespace reply_shape_detail {
std::span<const TJSONPair> PairsOfOther(const TJSONValue& value, std::string_view where);
std::span<const TJSONValue> ElementsOfOther(const TJSONValue& value, std::string_view where);
}  // namespace reply_shape_detail

// The members of `value`; raises Exception("'<where>' in the reply is not a JSON object").
inline std::span<const TJSONPair> PairsOf(const TJSONValue& value, std::string_view where) {
    return value.IsObject() ? value.Pairs() : reply_shape_detail::PairsOfOther(value, where);
}
// The elements of `value`; raises Exception("'<where>' in the reply is not a JSON array").
inline std::span<const TJSONValue> ElementsOf(const TJSONValue& value, std::string_view where) {
    return value.IsArray() ? value.Elements() : reply_shape_detail::ElementsOfOther(value, where);
}

// The member `key` of `value`; raises Exception("'<where>' in the reply holds no '<key>'") when
// `value` is no object or has no such member. For the keys a record cannot do without.
const TJSONValue& RequiredMember(const TJSONValue& value, std::string_view key, std::string_view where);
