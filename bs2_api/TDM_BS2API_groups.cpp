// User group and card calls of the BioStar 2 client.

#include <cstdint>
#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "bs2_api/RequestText.h"
#include "bs2_api/TDM_BS2API.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {

// Calls `append(element)` for each element of each "UserGroupCollection.rows" of the reply, in
// order; the callee appends the entry before loading it.
template <typename Append>
void WalkGroupRows(const TJSONObject& reply, Append append) {
    for (const TJSONPair& collection : reply.Pairs()) {
        if (collection.Key() != "UserGroupCollection") continue;
        for (const TJSONPair& pair : PairsOf(collection.Value(), "UserGroupCollection")) {
            if (pair.Key() != "rows") continue;
            // Every matching collection and every rows pair is walked, not just the first, so
            // repeated keys add their rows too.
            for (const TJSONValue& row : ElementsOf(pair.Value(), "UserGroupCollection.rows")) append(row);
        }
    }
}

// One row of the card list: applies its pairs to `card` in order and tells whether its
// "card_id" is `card_id`. The pairs before a non-matching "card_id" have been applied already.
bool ReadCardRow(const TJSONValue& row, TCard& card, const std::string& card_id) {
    // Stays false for a row that has no "card_id" at all, even though the row's other pairs have
    // been applied to the card.
    bool matched = false;
    for (const TJSONPair& pair : PairsOf(row, "CardCollection.rows[]")) {
        const std::string_view key = pair.Key();
        const TJSONValue& value = pair.Value();
        if (key == "card_id") {
            // The comparison is on text, so "007" and "7" are different cards. Leaving at once
            // saves reading the rest of a row that is not wanted.
            if (value.Text() != card_id) return false;
            matched = true;
            card.SetCardId(value.Value());
        } else if (key == "id") {
            card.SetId(value.Value());
        } else if (key == "display_card_id") {
            card.SetDisplayCardId(value.Value());
        } else if (key == "status") {
            card.SetStatus(value.AsInteger());
        } else if (key == "is_blocked") {
            card.SetIsBlocked(value.AsBoolean());
        } else if (key == "is_assigned") {
            card.SetIsAssigned(value.AsBoolean());
        } else if (key == "mobile_card") {
            card.SetMobileCard(value.AsBoolean());
        } else if (key == "user_id") {
            // The outer "user_id" is an object describing the owner; the id proper is the pair of
            // the same name inside it, next to the owner's name.
            for (const TJSONPair& owner : PairsOf(value, "user_id")) {
                if (owner.Key() == "user_id") card.SetUserId(owner.Value().Value());
                else if (owner.Key() == "name") card.SetUserName(owner.Value().Value());
            }
        }
    }
    return matched;
}

}  // namespace

// Appends every group in the reply to the caller's list, without clearing it first.
const TJSONObject& TDM_BS2API::getUserGroups(TResponse& response, TUserGroups& userGroups) {
    try {
        const TJSONObject& reply = ExecuteRequest("v2/user_groups/search", TRESTRequestMethod::rmPOST, "{}");
        WalkGroupRows(reply, [&](const TJSONValue& row) {
            userGroups.userGroup.push_back(std::make_unique<TIdName>());
            userGroups.userGroup.back()->Load(row);
        });
        // The status is read after the rows, so groups may have been appended even when
        // response.ok ends up false. A reply without a UserGroupCollection adds none.
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

// Does the same walk as getUserGroups over the reply to a plain GET, filling T2UserGroup entries
// instead of TIdName ones.
const TJSONObject& TDM_BS2API::BS2_getUserGroups(TResponse& response, T2UserGroups& userGroups) {
    try {
        const TJSONObject& reply = ExecuteRequest("user_groups", TRESTRequestMethod::rmGET, std::nullopt);
        WalkGroupRows(reply, [&](const TJSONValue& row) {
            userGroups.userGroup.push_back(std::make_unique<T2UserGroup>());
            userGroups.userGroup.back()->Load(row);
        });
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::addUserGroups(TResponse& response, const std::string& t_name,
                                             const std::string& t_parent_id) {
    try {
        // The parent id is written without quotes, as a JSON number, so it goes through DecimalId;
        // the name stands in quotes and is escaped instead.
        const std::string body = "{\"UserGroup\": {\"parent_id\":{\"id\":" + DecimalId(t_parent_id, "Parent group id") +
                                 "}" + ",\"name\":\"" + JSONEscape(t_name) + "\"" + "}" + "}";
        return Request(response, "user_groups", TRESTRequestMethod::rmPOST, body);
    } catch (...) {
        RaiseAsPlainError();
    }
}

// Fetches one page of cards and reports the collection's total. The rows are left in the returned
// reply for the caller, which is how getCard uses it.
const TJSONObject& TDM_BS2API::getCards(TResponse& response, std::int32_t& total, std::int32_t offset,
                                        std::int32_t limit) {
    try {
        const TJSONObject& reply = ExecuteRequest(
            "cards?offset=" + IntToStr(offset) + "&limit=" + IntToStr(limit), TRESTRequestMethod::rmGET,
            std::nullopt);
        // Reset first, so a reply without a total gives 0 and not the value of an earlier page.
        total = 0;
        for (const TJSONPair& collection : reply.Pairs()) {
            if (collection.Key() != "CardCollection") continue;
            for (const TJSONPair& pair : PairsOf(collection.Value(), "CardCollection")) {
                if (pair.Key() != "total") continue;
                total = pair.Value().AsInteger();
                break;
            }
        }
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

// Looks a card up by paging through the whole list, 200 at a time, until ReadCardRow reports a
// match. With a total of 450 it asks for offsets 0, 200 and 400, then stops because 600 is past
// the end. The card may have taken values from rows that did not match, so read it only when
// response.ok is true.
const TJSONObject& TDM_BS2API::getCard(TResponse& response, TCard& card, const std::string& card_id) {
    try {
        std::int32_t total = 0;
        std::int32_t offset = 0;
        const std::int32_t limit = 200;
        for (;;) {
            const TJSONObject& reply = getCards(response, total, offset, limit);
            // A failed page ends the search with the status getCards set, and the caller gets an
            // empty object instead of the reply.
            if (!response.ok) return TJSONDocument::EmptyObject();
            response.ok = false;  // from here on: whether the card was found

            const TJSONValue* match = nullptr;
            bool pageHadRows = false;
            for (const TJSONPair& collection : reply.Pairs()) {
                if (collection.Key() != "CardCollection") continue;
                for (const TJSONPair& pair : PairsOf(collection.Value(), "CardCollection")) {
                    if (pair.Key() != "rows") continue;
                    if (!pair.Value().IsArray()) break;
                    for (const TJSONValue& row : pair.Value().Elements()) {
                        // Once a match is found no further row may be read, because ReadCardRow
                        // would write that row's values over the card.
                        if (match) break;
                        pageHadRows = true;
                        if (ReadCardRow(row, card, card_id)) match = &row;
                    }
                }
            }
            if (match) {
                response.ok = true;
                // This is a reference to the row inside the page's reply, not a copy of it.
                return *match;
            }
            // 64-bit: a server's total near the 32-bit limit must not overflow the page arithmetic.
            const std::int64_t next = static_cast<std::int64_t>(offset) + limit;
            // A page without rows ends the search too: a total that runs ahead of the rows the
            // server has would otherwise page on for up to ten million requests.
            if (next >= total || !pageHadRows) return TJSONDocument::EmptyObject();
            // The cast cannot lose anything: next is below total here, and total is itself a
            // 32-bit value.
            offset = static_cast<std::int32_t>(next);
        }
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::postCard(TResponse& response, std::uint8_t card_type_id, std::uint8_t card_type,
                                        const std::string& card_id, const std::string& wiegand_format_id) {
    try {
        // The same escaped number serves as both card_id and display_card_id.
        const std::string number = JSONEscape(card_id);
        const std::string body = std::string("{\"CardCollection\": {\"rows\": [{\"card_type\": {\"id\":\"") +
                                 IntToStr(card_type_id) + "\",\"type\":\"" + IntToStr(card_type) + "\"}," +
                                 "\"card_id\":\"" + number + "\"," + "\"display_card_id\":\"" + number +
                                 "\"," + "\"idDel\":false," + "\"wiegand_format_id\": {\"id\":\"" +
                                 JSONEscape(wiegand_format_id) + "\"}" + "}]}" + "}";
        return Request(response, "cards", TRESTRequestMethod::rmPOST, body);
    } catch (...) {
        RaiseAsPlainError();
    }
}

// Creates the card through the overload above and also extracts the id the server gave it. The
// reply comes back as text of its own, so it does not depend on the client's stored reply.
std::string TDM_BS2API::postCard(TResponse& response, std::string& new_id, std::uint8_t card_type_id,
                                 std::uint8_t card_type, const std::string& card_id,
                                 const std::string& wiegand_format_id) {
    try {
        // Cleared before the request, so new_id holds something only when a card was really
        // created, and never an id from an earlier call.
        new_id.clear();
        const TJSONObject& reply = postCard(response, card_type_id, card_type, card_id, wiegand_format_id);
        std::string text = reply.ToJSON();
        if (!response.ok) return text;
        // The path is followed only when the collection exists; a reply without one is treated
        // like a total of zero.
        const TJSONValue* total = reply.Find("CardCollection") ? reply.FindPath("CardCollection.total") : nullptr;
        if (total && total->AsInteger() > 0) {
            const TJSONValue* id = reply.FindPath("CardCollection.rows[0].id");
            // A total above zero with no id in the first row contradicts itself, so it is raised
            // as an error and not reported as a plain failure.
            if (!id) throw Exception("The reply to the new card holds no 'CardCollection.rows[0].id'");
            new_id = id->Value();
            return text;
        }
        // The request went through but no card was counted, so the success status is turned into a
        // failure. The text is still returned for the caller to inspect.
        response.ok = false;
        return text;
    } catch (...) {
        RaiseAsPlainError();
    }
}
