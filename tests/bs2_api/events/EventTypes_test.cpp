// Event types: the GET, the filtered list and the record's Load.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using EventTypeCalls = LoggedInClient;

// Members without outer braces, so the text can go into an accepted reply or be wrapped by hand
// for a refusal. Five types come from the first and third collections. The one between them has a
// text as "rows" and adds nothing, but the walk goes on after it.
const char* const kTypes = R"("EventTypeCollection": {"rows": [)"
                           R"({"code": "4865", "name": "Door opened", "description": "Opened", "alterable": "true", "enable_alert": 0},)"
                           R"({"code": 4866, "name": "Door closed"},)"
                           R"({"code": "20", "description": "nameless"},)"
                           R"({"code": "6400", "name": "Access granted at door 2"}]},)"
                           R"( "EventTypeCollection": {"rows": "none"},)"
                           R"( "EventTypeCollection": {"rows": [{"code": "7", "name": "Forced door"}]})";

// Keeps the list's own order, so comparing the result checks the order of the types as well as the
// choice.
std::vector<std::string> Names(const TEventTypes& types) {
    std::vector<std::string> names;
    for (const auto& type : types.eventTypes) names.push_back(type->Name());
    return names;
}

TEST_F(EventTypeCalls, GetReadsTheTypesWithoutABody) {
    server.Reply("GET", "/api/event_types", OkReply(kTypes));
    const TJSONObject& reply = api.getEventTypes(response);
    const TRecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");
    EXPECT_TRUE(response.ok);
    EXPECT_NE(reply.Find("EventTypeCollection"), nullptr);
}

// The filter looks for a part of the name and respects letter case. Results follow the order of
// the reply, not that of the filter: with "Door" and "door", "Access granted at door 2" still
// comes before "Forced door".
TEST_F(EventTypeCalls, ListKeepsTypesWhoseNameHoldsAFilterStringOnce) {
    server.Reply("GET", "/api/event_types", OkReply(kTypes));
    struct Case {
        const char* name;
        std::vector<std::string> filter;
        std::vector<std::string> names;
    };
    // An empty filter string needs its own rule, because a plain substring search finds empty text
    // in every name and would let all types through. The type with code 20 has no name and is
    // expected in none of the results.
    const Case cases[] = {
        {"both letter cases: each type once", {"Door", "door"},
         {"Door opened", "Door closed", "Access granted at door 2", "Forced door"}},
        {"case counts", {"door"}, {"Access granted at door 2", "Forced door"}},
        {"an empty filter string matches nothing", {"", "closed"}, {"Door closed"}},
        {"no filter adds nothing", {}, {}},
        {"no match", {"Alarm"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so that types kept in one round cannot show up in the next.
        TEventTypes types;
        const TJSONObject& reply = api.getEventTypesList(response, types, c.filter);
        EXPECT_TRUE(response.ok);
        EXPECT_NE(reply.Find("EventTypeCollection"), nullptr);
        EXPECT_EQ(Names(types), c.names);
    }
}

TEST_F(EventTypeCalls, ListLoadsEachKeptType) {
    server.Reply("GET", "/api/event_types", OkReply(kTypes));
    TEventTypes types;
    // "opened" occurs in one name only, which singles out the type that has all its members set.
    api.getEventTypesList(response, types, {"opened"});
    ASSERT_EQ(types.eventTypes.size(), 1u);
    const TEventType& t = *types.eventTypes[0];
    EXPECT_EQ(t.Code(), 4865);
    EXPECT_EQ(t.Description(), "Opened");
    // The text "true" and the number 0 in the next check are both accepted as truth values.
    EXPECT_TRUE(t.Alterable());
    EXPECT_FALSE(t.EnableAlert());
    // A key that the reply does not hold leaves its field empty and is no error.
    EXPECT_EQ(t.MessageKey(), "");
}

TEST_F(EventTypeCalls, RefusalReturnsTheReplyAndAddsNothing) {
    // The refused reply contains types that match the filter, so the empty list comes from the
    // status and not from a lack of matches.
    server.Reply("GET", "/api/event_types", {401, {}, std::string("{") + kTypes +
                                                          R"(, "Response": {"code": "401", "message": "Login required"}})", {}});
    TEventTypes types;
    const TJSONObject& reply = api.getEventTypesList(response, types, {"Door"});
    EXPECT_TRUE(types.eventTypes.empty());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "401");
    EXPECT_NE(reply.Find("EventTypeCollection"), nullptr);  // the reply itself
}

TEST(EventTypeRecord, LoadConvertsAndLaterDuplicatesWin) {
    // "code" appears twice, as the text "1" and later as the number 2, and the later one stays.
    // Truth values are read in any letter case, and the unknown "other" is ignored.
    const TJSONDocument doc = TJSONDocument::Parse(
        R"({"code": "1", "name": "A", "alterable": "False", "enable_alert": "TRUE", "code": 2, "other": [1]})");
    TEventType type;
    type.Load(doc.Root());
    EXPECT_EQ(type.Code(), 2);
    EXPECT_EQ(type.Name(), "A");
    EXPECT_FALSE(type.Alterable());
    EXPECT_TRUE(type.EnableAlert());

    // The name stands before the bad member in both texts. Members are taken in the order of the
    // document, so the name is already set when the failure comes.
    for (const char* bad : {R"({"name": "B", "code": "x"})", R"({"name": "B", "alterable": "yes"})"}) {
        SCOPED_TRACE(bad);
        const TJSONDocument broken = TJSONDocument::Parse(bad);
        TEventType partly;
        EXPECT_NE(MessageOf([&] { partly.Load(broken.Root()); }), "no error");
        EXPECT_EQ(partly.Name(), "B");  // what came before the failure stays
    }
}

}  // namespace
