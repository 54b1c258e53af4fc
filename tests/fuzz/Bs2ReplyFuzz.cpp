// Every reply walk of the BioStar 2 client, fed the input as the server's reply body with no
// server at all (the client's transport answers in place of the network).
// Oracles: each call returns or raises the plain error, nothing else; a body that is not a JSON
// object fails every call; `ok` is exactly "the Response code is 0" for the calls that report
// the status; the lists get one record per row of the reply (users, groups, events, doors, Wiegand
// formats); a found card is the card asked for; a failed login keeps the address for the next one.

#include "bs2_api/TDM_BS2API.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Rows of every `collection`.rows array of the reply, counted without the client's walks. With
// `untilNotArray`, a "rows" that is no array ends its collection's count, as the event walk does.
std::size_t RowsOf(const TJSONValue& reply, std::string_view collection, bool untilNotArray = false) {
    std::size_t rows = 0;
    for (const TJSONPair& pair : reply.Pairs()) {
        if (pair.Key() != collection || !pair.Value().IsObject()) continue;
        for (const TJSONPair& member : pair.Value().Pairs()) {
            if (member.Key() != "rows") continue;
            if (member.Value().IsArray())
                rows += member.Value().Count();
            else if (untilNotArray)
                break;
        }
    }
    return rows;
}

struct Call {
    const char* name;
    bool reportsStatus;  // `ok` comes straight from the reply's "Response"
    bool needsObject;    // fails unless the reply is a JSON object
    std::function<void(TDM_BS2API&, TResponse&, const TJSONValue* reply)> run;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    std::optional<TJSONDocument> parsed;
    try {
        parsed = TJSONDocument::Parse(body);
    } catch (const Exception&) {
    }
    const bool isObject = parsed && parsed->Root().IsObject();

    TDM_BS2API api;
    // The body answers the first request of each call; any further one (the card search pages
    // on) gets an empty object, as from a server with nothing more to give.
    bool served = false;
    api.RESTClient().Transport = [&](const THttpRequest&) {
        THttpReply reply;
        reply.status = 200;
        reply.reason = "OK";
        reply.headers.Add("Content-Type", "application/json");
        reply.headers.Add("bs-session-id", "fuzz-session");
        reply.body = served ? "{}" : body;
        served = true;
        return reply;
    };

    TResponse login;
    SucceedsOrRaisesPlainError([&] { api.Login(login, "http://127.0.0.1:1/api/", "admin", "secret"); }, "Login");
    FUZZ_CHECK(api.BaseURL() == "http://127.0.0.1:1/api/", "a failed login keeps the address");

    const Call calls[] = {
        {"getUsersList", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue* reply) {
             TUsers users;
             c.getUsersList(r, users, "a");
             FUZZ_CHECK(users.user.size() == (r.ok ? RowsOf(*reply, "UserCollection") : 0), "one user per row");
         }},
        {"getUsersList by group", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TUsers users;
             c.getUsersList(r, users, 1, "name:asc");
         }},
        {"getUsersParamsList", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TUsers users;
             c.getUsersParamsList(r, users, "limit=0");
         }},
        {"getUser", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TUser user;
             c.getUser(r, user, "1");
         }},
        {"getUser text", false, false, [](TDM_BS2API& c, TResponse&, const TJSONValue*) { c.getUser("1"); }},
        {"getUserGroups", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue* reply) {
             TUserGroups groups;
             c.getUserGroups(r, groups);
             FUZZ_CHECK(groups.userGroup.size() == RowsOf(*reply, "UserGroupCollection"), "one group per row");
         }},
        {"BS2_getUserGroups", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue* reply) {
             T2UserGroups groups;
             c.BS2_getUserGroups(r, groups);
             FUZZ_CHECK(groups.userGroup.size() == RowsOf(*reply, "UserGroupCollection"), "one group per row");
         }},
        {"addUserGroups", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.addUserGroups(r, "G", "1"); }},
        {"getCards", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             std::int32_t total = -1;
             c.getCards(r, total, 0, 200);
         }},
        {"getCard", false, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TCard card;
             c.getCard(r, card, "1234");
             if (r.ok) FUZZ_CHECK(card.CardId() == "1234", "the card found is the card asked for");
         }},
        {"postCard", false, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             std::string id;
             c.postCard(r, id, 0, 0, "1234", "0");
             if (!id.empty()) FUZZ_CHECK(r.ok, "a new card id comes with ok");
         }},
        {"addUser", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TUser user;
             c.addUser(r, user, true);
         }},
        {"putUser", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.putUser(r, "1", "name", "N"); }},
        {"delUser", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.delUser(r, "1"); }},
        {"getEvents since", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue* reply) {
             TMarcatges events;
             c.getEvents(r, events, "2024-01-01T00:00:00.000Z", "1", "\"4865\"", 10);
             FUZZ_CHECK(events.size() == (r.ok ? RowsOf(*reply, "EventCollection", true) : 0), "one event per row");
         }},
        {"getEvents between", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TMarcatges events;
             c.getEvents(r, events, "2024-01-01T00:00:00.000Z", "2024-01-02T00:00:00.000Z", "", "", true);
         }},
        {"getEventTypes", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.getEventTypes(r); }},
        {"getEventTypesList", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TEventTypes types;
             c.getEventTypesList(r, types, {"DOOR", "", "VERIFY"});
         }},
        {"DoorList", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.DoorList(r); }},
        {"DoorList of doors", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue* reply) {
             std::vector<std::unique_ptr<TIdName>> doors;
             c.DoorList(r, doors);
             FUZZ_CHECK(doors.size() == RowsOf(*reply, "DoorCollection"), "one door per row");
         }},
        {"DoorOpen", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.DoorOpen(r, 1); }},
        {"getDevices", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.getDevices(r, ""); }},
        {"getDevicesList", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TDevices devices;
             c.getDevicesList(r, devices);
         }},
        {"getDevice", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) {
             TDevice device;
             c.getDevice(r, device, "1");
         }},
        {"putDevice", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.putDevice(r, "1", "{}"); }},
        {"getWiegandFormats", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue* reply) {
             TWiegandFormats formats;
             c.getWiegandFormats(r, formats);
             FUZZ_CHECK(formats.wiegandFormat.size() == RowsOf(*reply, "WiegandFormatCollection"), "one format per row");
         }},
        {"Login again", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.Login(r); }},
        {"Logout", true, true, [](TDM_BS2API& c, TResponse& r, const TJSONValue*) { c.Logout(r); }},
    };
    for (const Call& call : calls) {
        served = false;
        TResponse response;
        response.code = "untouched";
        const bool returned =
            SucceedsOrRaisesPlainError([&] { call.run(api, response, isObject ? &parsed->Root() : nullptr); }, call.name);
        if (!isObject && call.needsObject) FUZZ_CHECK(!returned, "a reply that is not a JSON object fails the call");
        if (returned && call.reportsStatus) FUZZ_CHECK(response.ok == (response.code == "0"), "ok is the code 0");
    }
    return 0;
}
