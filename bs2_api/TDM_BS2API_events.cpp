// Event and event-type calls of the BioStar 2 client.

#include <string_view>

#include "bs2_api/ReplyShape.h"
#include "bs2_api/TDM_BS2API.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace {

// The caller's event-type values go into the body as JSON text. Only a list of array elements
// may pass: anything else could close the condition and rewrite the rest of the query.
const std::string& EventTypeValues(const std::string& t_evttyp) {
    bool elements = false;
    try {
        // The brackets turn the caller's list into a complete document to test: "4865","4866"
        // becomes ["4865","4866"], an array, while 4865] becomes [4865]], which is not JSON. An
        // empty string becomes [] and passes, which gives a condition with no values.
        elements = TJSONDocument::Parse("[" + t_evttyp + "]").Root().IsArray();
    } catch (const Exception&) {
        elements = false;
    }
    if (!elements) {
        throw Exception("Invalid event types '" + t_evttyp +
                        "': they must be JSON array elements, such as \"4865\",\"4866\"");
    }
    // Hands back the caller's own string unchanged, so the reference is good only as long as that
    // argument lives.
    return t_evttyp;
}

// The two conditions both searches end with: the device and the event types.
std::string DeviceAndTypeConditions(const std::string& t_device, const std::string& t_evttyp) {
    // The device stands between quotes and is escaped. The event types go in as raw JSON, so they
    // pass through EventTypeValues, which throws while the body is still being built and before a
    // request is sent.
    return std::string("{\"column\": \"device_id\",\"operator\":0,\"values\":[\"") + JSONEscape(t_device) +
           "\"]}," + "{\"column\":\"event_type_id\",\"operator\":2,\"values\":[" + EventTypeValues(t_evttyp) +
           "]}";
}

}  // namespace

// Posts a finished query body and appends one entry per row under EventCollection.rows; both
// getEvents overloads end here. Entries already in marcatges stay, and a reply whose status is not
// ok is returned with nothing appended.
const TJSONObject& TDM_BS2API::SearchEvents(TResponse& response, TMarcatges& marcatges, const std::string& body) {
    try {
        const TJSONObject& reply = Request(response, "events/search", TRESTRequestMethod::rmPOST, body);
        if (!response.ok) return reply;
        for (const TJSONPair& collection : reply.Pairs()) {
            if (collection.Key() != "EventCollection") continue;
            for (const TJSONPair& pair : PairsOf(collection.Value(), "EventCollection")) {
                if (pair.Key() != "rows") continue;
                if (!pair.Value().IsArray()) break;
                for (const TJSONValue& row : pair.Value().Elements()) {
                    // The entry joins the list before Load fills it, so if Load throws, the list
                    // keeps that last entry as Load left it.
                    marcatges.push_back(std::make_unique<TMarcatge>());
                    marcatges.back()->Load(row);
                }
            }
        }
        return reply;
    } catch (...) {
        // This call must not return: the method has a return type and no return statement after
        // it, so falling through would be undefined behaviour. The other value-returning methods
        // that end this way rely on the same rule.
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::getEvents(TResponse& response, TMarcatges& marcatges,
                                         const std::string& t_datetime_ultim_llegit, const std::string& t_device,
                                         const std::string& t_evttyp, std::int32_t t_limit) {
    try {
        std::string body = "{\"Query\":{\"limit\":" + IntToStr(t_limit) + "," + "\"conditions\":[";
        // Without a last-read time the condition is left out altogether. The trailing comma is
        // right because the device condition always follows.
        if (!t_datetime_ultim_llegit.empty()) {
            body += "{\"column\": \"datetime\",\"operator\": 5,\"values\": [\"" + JSONEscape(t_datetime_ultim_llegit) +
                    "\"]},";
        }
        body += DeviceAndTypeConditions(t_device, t_evttyp) + "]," + "\"orders\": [" +
                "{\"column\": \"datetime\",\"descending\": false}" + "]" + "}" + "}";
        return SearchEvents(response, marcatges, body);
    } catch (...) {
        RaiseAsPlainError();
    }
}

// Searches between two datetimes in the chosen order. It sends a single request with a fixed limit
// of 3000 and does no paging, so a caller expecting more rows has to split the range.
const TJSONObject& TDM_BS2API::getEvents(TResponse& response, TMarcatges& marcatges, const std::string& t_dInici,
                                         const std::string& t_dFi, const std::string& t_device,
                                         const std::string& t_evttyp, bool t_descending) {
    try {
        const std::string body =
            "{\"Query\":{\"limit\":3000,\"conditions\":[{\"column\":\"datetime\",\"operator\":3,\"values\":[\"" +
            JSONEscape(t_dInici) + "\",\"" + JSONEscape(t_dFi) + "\"]}," + DeviceAndTypeConditions(t_device, t_evttyp) +
            "]," + "\"orders\":[" + "{\"column\":\"datetime\",\"descending\":" + (t_descending ? "true" : "false") +
            "}" + "]" + "}" + "}";
        return SearchEvents(response, marcatges, body);
    } catch (...) {
        RaiseAsPlainError();
    }
}

const TJSONObject& TDM_BS2API::getEventTypes(TResponse& response) {
    return Request(response, "event_types", TRESTRequestMethod::rmGET);
}

// Appends the event types whose name contains at least one of the filter strings,
// case-sensitively. An empty filter list selects nothing, and rows without a name are skipped.
const TJSONObject& TDM_BS2API::getEventTypesList(TResponse& response, TEventTypes& event_types,
                                                 const std::vector<std::string>& filter) {
    try {
        const TJSONObject& reply = getEventTypes(response);
        if (!response.ok) return reply;
        for (const TJSONPair& collection : reply.Pairs()) {
            if (collection.Key() != "EventTypeCollection") continue;
            for (const TJSONPair& pair : PairsOf(collection.Value(), "EventTypeCollection")) {
                if (pair.Key() != "rows" || !pair.Value().IsArray()) continue;
                for (const TJSONValue& row : pair.Value().Elements()) {
                    const TJSONValue* name = row.Find("name");
                    if (!name) continue;
                    const std::string_view text = name->Text();
                    for (const std::string& wanted : filter) {
                        // An empty string is found in every name, so without this test one blank
                        // filter entry would select all the types.
                        if (wanted.empty() || text.find(wanted) == std::string_view::npos) continue;
                        event_types.eventTypes.push_back(std::make_unique<TEventType>());
                        event_types.eventTypes.back()->Load(row);
                        // Stops at the first filter that fits, so a row matching two filters is
                        // added once.
                        break;
                    }
                }
            }
        }
        return reply;
    } catch (...) {
        RaiseAsPlainError();
    }
}
