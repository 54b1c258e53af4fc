// User calls of the BioStar 2 client.

#include <exception>
#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "bs2_api/RequestText.h"
#include "bs2_api/TDM_BS2API.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {

// Message of the failure being handled (inside a catch block).
std::string CaughtMessage() {
    try {
        // Rethrows the current exception just to find out its type. With no exception being
        // handled, this statement would end the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string Quoted(std::string_view value) { return JSONEscape(value); }

// The range of dates the server takes; a record's dates are clamped into it before they are sent.
const int kFirstYear = 2001;
// A date within this year still passes; putUser moves later ones back to its last day.
const int kLastYear = 2030;

TDateTime FloorStart(const TDateTime& value) {
    // Only the year is compared: a date in 1899 becomes 1 January 2001, while any date in 2001 or
    // later is returned as it is.
    return value.Year() < kFirstYear ? TDateTime::Encode(kFirstYear, 1, 1) : value;
}
TDateTime FloorExpiry(const TDateTime& value) {
    // Uses 23:59 where FloorStart uses the start of the day, so a record with both dates raised is
    // still valid for that one day and does not expire the moment it starts.
    return value.Year() < kFirstYear ? TDateTime::Encode(kFirstYear, 1, 1, 23, 59) : value;
}

}  // namespace

// ----- Searches and lists ------------------------------------------------------------------------

const TJSONObject& TDM_BS2API::getUsers(TResponse& response, const std::string& search_text) {
    // The search text is escaped because it stands inside a JSON string; the group, the order and
    // the limit are fixed.
    const std::string body = "{\"limit\": 0,\"search_text\": \"" + Quoted(search_text) + "\"," +
                             "\"user_group_id\": \"1\"," + "\"order_by\": \"name:false\"" + "}";
    return Request(response, "v2/users/search", TRESTRequestMethod::rmPOST, body);
}

const TJSONObject& TDM_BS2API::getUsers(TResponse& response, std::int32_t group_id, const std::string& order_by) {
    std::string resource = "users?limit=0&group_id=" + IntToStr(group_id);
    // An empty order leaves the parameter out entirely. Otherwise it is encoded, so that
    // characters such as & or = in it cannot start another parameter.
    if (!order_by.empty()) resource += "&order_by=" + PercentEncodeQueryValue(order_by);
    return Request(response, resource, TRESTRequestMethod::rmGET);
}

const TJSONObject& TDM_BS2API::getUsersParams(TResponse& response, const std::string& parameters) {
    // The parameters are appended exactly as given, so the caller must supply a finished query
    // string with its values already percent-encoded.
    return Request(response, "users?" + parameters, TRESTRequestMethod::rmGET);
}

namespace {

// Each "UserCollection.rows" of the reply, in order.
template <typename Visit>
void ForEachUserRows(const TJSONObject& reply, Visit visit) {
    for (const TJSONPair& collection : reply.Pairs()) {
        if (collection.Key() != "UserCollection") continue;
        for (const TJSONPair& pair : PairsOf(collection.Value(), "UserCollection")) {
            // The visitor receives the whole rows value, not one row at a time, because
            // TUsers::AppendRows takes the list in one piece.
            if (pair.Key() == "rows") visit(pair.Value());
        }
    }
}

}  // namespace

const TJSONObject& TDM_BS2API::getUsersList(TResponse& response, TUsers& usrs, const std::string& search_text) {
    try {
        const TJSONObject& reply = getUsers(response, search_text);  // the status read
        if (!response.ok) return TJSONDocument::EmptyObject();
        ForEachUserRows(reply, [&](const TJSONValue& rows) { usrs.AppendRows(rows); });
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::getUsersList(TResponse& response, TUsers& usrs, std::int32_t group_id,
                                            const std::string& order_by) {
    try {
        const TJSONObject& reply = getUsers(response, group_id, order_by);  // the status read
        if (!response.ok) return TJSONDocument::EmptyObject();
        ForEachUserRows(reply, [&](const TJSONValue& rows) { usrs.AppendRows(rows); });
        return reply;
    } catch (...) {
        throw Exception("1" + CaughtMessage());
    }
}

const TJSONObject& TDM_BS2API::getUsersParamsList(TResponse& response, TUsers& usrs,
                                                  const std::string& parameters) {
    const TJSONObject* reply = nullptr;
    try {
        reply = &getUsersParams(response, parameters);  // the status read
        if (!response.ok) return TJSONDocument::EmptyObject();
        if (reply->Find("UserCollection")) {
            const TJSONValue* total = reply->FindPath("UserCollection.total");
            if (!total) throw Exception("The reply's 'UserCollection' holds no 'total'");
            if (total->AsInteger() > 0) {
                const TJSONValue* rows = reply->FindPath("UserCollection.rows");
                if (!rows) throw Exception("The reply's 'UserCollection' holds no 'rows'");
                usrs.AppendRows(*rows);
            }
        }
        return *reply;
    } catch (...) {
        std::string replyText;
        if (reply) {
            try {
                replyText = reply->ToJSON();
            } catch (...) {
                // Out of memory writing a huge reply: the message goes without it.
            }
        }
        throw Exception(url + "users?" + parameters + "\r\n" + replyText + "\r\n" + CaughtMessage());
    }
}

// ----- One user ----------------------------------------------------------------------------------

const TJSONObject& TDM_BS2API::getUser(TResponse& response, TUser& usr, const std::string& t_user_id) {
    try {
        const TJSONObject& reply = ExecuteRequest("users/" + PercentEncode(t_user_id), TRESTRequestMethod::rmGET,
                                                  std::nullopt);
        for (const TJSONPair& pair : reply.Pairs()) {
            // The user is loaded before the status is read, so a reply that contains a User
            // changes usr whatever the status says.
            if (pair.Key() == "User") usr.Load(pair.Value(), true);
        }
        ReadResponseStatus(response, reply);
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

// Returns the JSON text of the user alone, without the surrounding "User" key. There is no
// TResponse to carry a status, so every failure, including a reply without a user, reaches the
// caller as an exception.
std::string TDM_BS2API::getUser(const std::string& t_user_id) {
    try {
        SendRequest("users/" + PercentEncode(t_user_id), TRESTRequestMethod::rmGET, std::nullopt);
        const TJSONValue* reply = nullptr;
        try {
            reply = &FRESTResponse.JSONValue();
        } catch (const Exception&) {
            // Replaces the parser's own message with a fixed one; there is no parsed reply to show
            // at this point.
            throw Exception("ERROR: JSON->");
        }
        const TJSONValue* user = reply->Find("User");
        if (!user) {
            std::string layout;
            try {
                // The whole reply goes into the error, indented when possible, so that the
                // server's explanation is not lost.
                layout = reply->Format();
            } catch (const Exception&) {
                layout = reply->ToJSON();  // too deep to lay out within bounds
            }
            throw Exception("ERROR: JSON->" + layout);
        }
        return user->ToJSON();
    } catch (...) {
        RaiseAsPlainError();
    }
}

// ----- Changes -----------------------------------------------------------------------------------

const TJSONObject& TDM_BS2API::addUser(TResponse& response, TUser& usr, bool _endpoint) {
    // Creates a user from the record. It first adjusts the record itself, so after the call usr
    // holds the raised dates and the altered name, even if the request fails.
    try {
        usr.SetStartDatetime(FloorStart(usr.StartDatetime()));
        usr.SetExpiryDatetime(FloorExpiry(usr.ExpiryDatetime()));
        std::string name = usr.Name();
        for (char& c : name) {
            // Each dot becomes one space, so "J.Smith" is stored and sent as "J Smith".
            if (c == '.') c = ' ';
        }
        usr.SetName(name);

        std::string cards;
        if (!usr.Cards.empty()) {
            cards = ",\"cards\":[";
            for (const auto& card : usr.Cards) cards += "{\"id\":\"" + Quoted(card->Id()) + "\"},";
            // Each card adds a trailing comma, and the last one must go before the bracket closes.
            // The list is not empty here, so there is always one to remove.
            cards.pop_back();
            cards += "]";
        }

        std::string body = "{\"User\": {\"user_id\":\"" + Quoted(usr.UserId()) + "\"";
        body += ",\"name\":\"" + Quoted(usr.Name()) + "\"";
        // An email that is empty or only blanks is left out of the body, whereas the phone number
        // is sent even when empty.
        if (!Trim(usr.Email()).empty()) body += ",\"email\":\"" + Quoted(usr.Email()) + "\"";
        body += ",\"phone\":\"" + Quoted(usr.PhoneNumber()) + "\"";
        // The group id is the one unquoted value in this body, hence DecimalId where the text
        // fields use Quoted.
        body += ",\"user_group_id\":{\"id\":" + DecimalId(usr.UserGroup.Id(), "User group id") + "}";
        body += ",\"disabled\":\"" + Quoted(usr.Disabled()) + "\"";
        body += ",\"start_datetime\":\"" + DateToISO8601(usr.StartDatetime()) + "\"";
        body += ",\"expiry_datetime\":\"" + DateToISO8601(usr.ExpiryDatetime()) + "\"";
        body += ",\"user_title\":\"" + Quoted(usr.UserTitle()) + "\"";
        body += cards;
        body += "}";
        body += "}";

        const TJSONObject& reply = Request(response, "users", TRESTRequestMethod::rmPOST, body);
        // Set on request only, and only after Request has returned; if that throws, the endpoint
        // is not filled in.
        if (_endpoint) response.endpoint = "POST " + FRESTClient.BaseURL + "\r\n" + body;
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::delUser(TResponse& response, const std::string& user_id) {
    return Request(response, "users?id=" + PercentEncode(user_id), TRESTRequestMethod::rmDELETE);
}

// Sends only the fields whose flag is true. The clean-up of the record does not depend on the
// flags: dates, name and phone are adjusted in usr even when they are not sent.
const TJSONObject& TDM_BS2API::putUser(TResponse& response, TUser& usr, bool upg_name, bool upg_email,
                                       bool upg_phone, bool upg_user_group_id, bool upg_disabled,
                                       bool upg_start_datetime, bool upg_expiry_datetime,
                                       bool upg_user_title) {
    // Lives outside the try so that the error message can include it. A failure before the body is
    // begun shows as "[]".
    std::string body;
    try {
        const TDateTime start = FloorStart(usr.StartDatetime());
        // A start in 2035 becomes 31 December 2030, and one in 1999 becomes 1 January 2001.
        usr.SetStartDatetime(start.Year() > kLastYear ? TDateTime::Encode(kLastYear, 12, 31) : start);
        const TDateTime expiry = FloorExpiry(usr.ExpiryDatetime());
        // The upper limit for the expiry is 23:59 on the last day, so that day still counts in
        // full.
        usr.SetExpiryDatetime(expiry.Year() > kLastYear ? TDateTime::Encode(kLastYear, 12, 31, 23, 59) : expiry);
        usr.SetName(FieldName_AllowedCharacters(usr.Name()));
        usr.SetPhoneNumber(FieldPhone_AllowedCharacters(usr.PhoneNumber()));

        body = "{\"User\": {";
        if (upg_name) body += "\"name\":\"" + Quoted(usr.Name()) + "\",";
        if (upg_email) body += "\"email\":\"" + Quoted(usr.Email()) + "\",";
        if (upg_phone) body += "\"phone\":\"" + Quoted(usr.PhoneNumber()) + "\",";
        if (upg_user_group_id) {
            body += "\"user_group_id\":{\"id\":" + DecimalId(usr.UserGroup.Id(), "User group id") + "},";
        }
        if (upg_disabled) body += "\"disabled\":\"" + Quoted(usr.Disabled()) + "\",";
        if (upg_start_datetime) body += "\"start_datetime\":\"" + DateToISO8601(usr.StartDatetime()) + "\",";
        if (upg_expiry_datetime) body += "\"expiry_datetime\":\"" + DateToISO8601(usr.ExpiryDatetime()) + "\",";
        if (upg_user_title) body += "\"user_title\":\"" + Quoted(usr.UserTitle()) + "\",";
        // Every field ends with a comma, and the last one is removed here. With no flag set the
        // body ends in an opening brace, nothing is removed, and an empty User object is sent.
        if (body.back() == ',') body.pop_back();
        body += "}";
        body += "}";

        return Request(response, "users/" + PercentEncode(usr.UserId()), TRESTRequestMethod::rmPUT, body);
    } catch (...) {
        // Adds the body to the message, so the error shows exactly what was being sent.
        throw Exception(CaughtMessage() + "[" + body + "]");
    }
}

const TJSONObject& TDM_BS2API::putUser(TResponse& response, const std::string& t_user_id,
                                       const std::string& field, const std::string& value) {
    // Changes a single field, and the value always goes out as a JSON string: true is sent as
    // "true". A field that needs an object or a bare number has to use the overload that takes a
    // whole body.
    const std::string body = "{\"User\": {\"" + Quoted(field) + "\":\"" + Quoted(value) + "\"}" + "}";
    return Request(response, "users/" + PercentEncode(t_user_id), TRESTRequestMethod::rmPUT, body);
}

// Sends the caller's body as it stands. The caller must supply the outer "User" object and do the
// escaping; only the id in the address is encoded here.
const TJSONObject& TDM_BS2API::putUser(TResponse& response, const std::string& t_user_id,
                                       const std::string& body) {
    return Request(response, "users/" + PercentEncode(t_user_id), TRESTRequestMethod::rmPUT, body);
}
