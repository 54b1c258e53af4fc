// The two event searches against the stand-in server: the exact bodies sent, the event-type
// values check, and the walk of the reply into TMarcatge records.

#include <gtest/gtest.h>

#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using EventSearch = LoggedInClient;

const char* const kSearch = "/api/events/search";

// One event as the server sends it, with `extra` members first.
std::string Event(const std::string& id, const std::string& extra = "") {
    // The `extra` text goes in directly before "id" and so must end with a comma. The hint is "10"
    // followed by the id, so id 1 has the hint "101" and tests can tell the records apart by it.
    return "{" + extra + R"("id": ")" + id + R"(", "server_datetime": "2024-07-01T10:00:05.00Z",)"
           R"( "datetime": "2024-07-01T10:00:00.00Z", "hint": "10)" + id + R"(",)"
           R"( "timezone": {"half": "0", "hour": "1", "negative": "0"}, "is_dst": "1",)"
           R"( "device_id": {"id": "541", "name": "Main entrance"}})";
}

// The datetime and the device are sent as escaped JSON strings, while the event types are placed
// inside the brackets as they were given. That is why the types carry their own quotes and commas.
TEST_F(EventSearch, SinceLastReadSendsTheQueryPieceByPiece) {
    struct Case {
        const char* name;
        const char* last;
        const char* device;
        const char* types;
        std::int32_t limit;
        const char* body;
    };
    // Types given as "4865","4866" with quotes become strings in the array, and a bare 4865
    // becomes a number. An empty last datetime drops its whole condition, whereas an empty device
    // is sent as one empty string and empty types as an empty array. The limit is not checked or
    // adjusted, so -1 goes out as it is.
    const Case cases[] = {
        {"with the last datetime", "2024-07-01T10:00:00.000Z", "541", R"("4865","4866")", 50,
         R"({"Query":{"limit":50,"conditions":[{"column": "datetime","operator": 5,"values": ["2024-07-01T10:00:00.000Z"]},)"
         R"({"column": "device_id","operator":0,"values":["541"]},{"column":"event_type_id","operator":2,"values":["4865","4866"]}],)"
         R"("orders": [{"column": "datetime","descending": false}]}})"},
        {"without it: the device condition comes first", "", "541", "4865", 3000,
         R"({"Query":{"limit":3000,"conditions":[{"column": "device_id","operator":0,"values":["541"]},)"
         R"({"column":"event_type_id","operator":2,"values":[4865]}],"orders": [{"column": "datetime","descending": false}]}})"},
        {"empty device and types still send both conditions", "", "", "", -1,
         R"({"Query":{"limit":-1,"conditions":[{"column": "device_id","operator":0,"values":[""]},)"
         R"({"column":"event_type_id","operator":2,"values":[]}],"orders": [{"column": "datetime","descending": false}]}})"},
        {"quoted values are escaped", "2024\"x", "5\\4\n1", "", 1,
         R"({"Query":{"limit":1,"conditions":[{"column": "datetime","operator": 5,"values": ["2024\"x"]},)"
         R"({"column": "device_id","operator":0,"values":["5\\4\n1"]},{"column":"event_type_id","operator":2,"values":[]}],)"
         R"("orders": [{"column": "datetime","descending": false}]}})"},
    };
    server.Reply("POST", kSearch, OkReply(""));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The canned reply stays in place for all rounds; only the recorded requests are dropped,
        // so that each case looks at its own.
        server.ClearRequests();
        TMarcatges events;
        api.getEvents(response, events, c.last, c.device, c.types, c.limit);
        const TRecordedRequest sent = OnlyRequest();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.target, kSearch);
        EXPECT_EQ(sent.Header("bs-session-id"), "S1");
        EXPECT_EQ(sent.Header("Content-Type"), "application/json");
        EXPECT_EQ(sent.body, c.body);
        // A second check beside the text comparison: the body has to parse, which shows that the
        // quote, the backslash and the line break in the escaped case did not break the JSON.
        EXPECT_NO_THROW(TJSONDocument::Parse(sent.body));
    }
}

// This form takes no limit from the caller. Code that asks for a long period therefore has to
// expect a cut-off list and continue from the last event received.
TEST_F(EventSearch, BetweenTwoDatetimesAlwaysAsksForAtMost3000) {
    server.Reply("POST", kSearch, OkReply(""));
    for (const bool descending : {true, false}) {
        server.ClearRequests();
        TMarcatges events;
        // The arguments run from, to, device, event types and order. The device is left empty
        // here, which still sends a device condition with one empty string.
        api.getEvents(response, events, "2024-07-01T00:00:00.000Z", "2024-07-02T00:00:00.000Z", "", "\"4865\"",
                      descending);
        // The spacing differs from the other search, for example in "column":"datetime" and
        // "orders":[, so the two expected bodies cannot share one text.
        EXPECT_EQ(OnlyRequest().body,
                  std::string(R"({"Query":{"limit":3000,"conditions":[{"column":"datetime","operator":3,)"
                              R"("values":["2024-07-01T00:00:00.000Z","2024-07-02T00:00:00.000Z"]},)"
                              R"({"column": "device_id","operator":0,"values":[""]},)"
                              R"({"column":"event_type_id","operator":2,"values":["4865"]}],)"
                              R"("orders":[{"column":"datetime","descending":)") +
                      (descending ? "true" : "false") + "}]}}");
    }
}

// Since the types are put into the body unescaped, they have to be valid as the inside of a JSON
// array before the request is built.
TEST_F(EventSearch, EventTypesThatAreNoArrayElementsAreRefusedBeforeSending) {
    // The texts fail for different reasons: a bracket that ends the array early, elements not
    // parted or followed by a stray comma, a string or an object left open, and a byte that is not
    // valid UTF-8.
    const char* const refused[] = {
        R"(1]}],"orders":[{"column":"x)",  // closes the condition and rewrites the query
        R"("4865" "4866")",                // no comma
        R"("4865",)",                      // trailing comma
        R"("unterminated)",
        "4865]",
        "{\"a\":1",
        "\xFF",
    };
    for (const char* types : refused) {
        SCOPED_TRACE(types);
        TMarcatges events;
        const std::string message = MessageOf([&] { api.getEvents(response, events, "", "1", types, 10); });
        EXPECT_EQ(message, "Invalid event types '" + std::string(types) +
                               "': they must be JSON array elements, such as \"4865\",\"4866\"");
        // The second search must refuse the same text with the same words, so both forms apply one
        // rule.
        const std::string between = MessageOf([&] { api.getEvents(response, events, "a", "b", "1", types, true); });
        EXPECT_EQ(between, message);
    }
    // Checked after the loop, so it covers both searches for all the refused texts at once.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(EventSearch, OkReplyIsWalkedOverEveryEventCollection) {
    // Events 1, 2 and 3 are taken. Event 99 sits under another key, and event 98 follows a "rows"
    // that is an object, which ends that collection. The last collection shows that a member
    // before "rows" is simply passed over.
    server.Reply("POST", kSearch, OkReply(
        R"("EventCollection": {"total": 2, "rows": [)" + Event("1") + "," + Event("2") + "]}, " +
        R"("Other": {"rows": [)" + Event("99") + "]}, " +
        R"("EventCollection": {"rows": {"not": "an array"}, "rows": [)" + Event("98") + "]}, " +
        R"("EventCollection": {"more": 1, "rows": [)" + Event("3") + "]}"));
    TMarcatges events;
    events.push_back(std::make_unique<TMarcatge>());  // the searches only append
    const TJSONObject& reply = api.getEvents(response, events, "", "541", "", 100);
    EXPECT_TRUE(response.ok);
    EXPECT_NE(reply.Find("EventCollection"), nullptr);
    // One record that was there before plus the three read from the reply.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1]->Id(), 1);
    EXPECT_EQ(events[2]->Id(), 2);
    EXPECT_EQ(events[3]->Id(), 3);  // a "rows" that is no array ends only its own collection
}

TEST_F(EventSearch, RefusalLeavesTheListAsItWas) {
    // The reply carries a complete event beside the error code, so an empty list shows that the
    // rows of a refused reply are not walked. Status 400 with a readable "Response" raises no
    // exception here; the caller has to look at response.ok.
    server.Reply("POST", kSearch, {400, {}, R"({"EventCollection": {"rows": [)" + Event("1") +
                                              R"(]}, "Response": {"code": "10", "message": "Bad query"}})", {}});
    TMarcatges events;
    api.getEvents(response, events, "", "541", "", 100);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "10");
    EXPECT_EQ(response.message, "Bad query");
}

TEST_F(EventSearch, EventThatFailsToLoadStaysInTheListPartlyFilled) {
    const std::string broken = R"({"id": "2", "server_datetime": "s", "datetime": "2024-07-01T10:00:00Z"})";  // no hint
    // The broken event stands between two good ones: the first shows that earlier records survive,
    // and the third must not appear because the exception ends the walk.
    server.Reply("POST", kSearch, OkReply(R"("EventCollection": {"rows": [)" + Event("1") + "," + broken + "," +
                                          Event("3") + "]}"));
    TMarcatges events;
    EXPECT_EQ(MessageOf([&] { api.getEvents(response, events, "", "541", "", 100); }),
              "'event' in the reply holds no 'hint'");
    // The failing record counts too, as it is put into the list before it is filled. Its fields up
    // to the missing hint have values and the hint is empty.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->Hint(), "101");
    EXPECT_EQ(events[1]->Id(), 2);
    EXPECT_EQ(events[1]->ServerDatetime(), "s");
    EXPECT_EQ(events[1]->Hint(), "");
    EXPECT_FALSE(events[1]->DatetimeZone().empty());  // taken before the hint was missed
}

TEST_F(EventSearch, EventRecordTakesItsFieldsAndReferences) {
    // The first event carries the optional members in full, including "index" and "event_type_id".
    // The second has a key that is no number, a user without a name and a null user group.
    server.Reply("POST", kSearch, OkReply(R"("EventCollection": {"rows": [)" +
        Event("7", R"("tna_key": "3", "user_id": {"user_id": "u12", "name": "Ann", "photo_exists": false},)"
                   R"( "user_group_id": {"id": 1, "name": "All Users"}, "index": 5, "event_type_id": {"code": "4865"},)") +
        "," + Event("8", R"("tna_key": "In", "user_id": {"user_id": 13}, "user_group_id": null,)") + "]}"));
    TMarcatges events;
    api.getEvents(response, events, "", "541", "", 100);
    ASSERT_EQ(events.size(), 2u);
    const TMarcatge& a = *events[0];
    EXPECT_EQ(a.Id(), 7);
    EXPECT_EQ(a.ServerDatetime(), "2024-07-01T10:00:05.00Z");
    EXPECT_EQ(a.Datetime(), "2024-07-01T10:00:00.00Z");
    // 10:00 UTC plus one hour of zone and one hour of daylight saving.
    EXPECT_EQ(a.DatetimeZone(), "2024-07-01T12:00:00.000Z");
    EXPECT_EQ(a.TnaKey(), 3);
    EXPECT_EQ(a.Hint(), "107");
    EXPECT_EQ(a.User.Id(), "u12");
    EXPECT_EQ(a.User.Name(), "Ann");
    EXPECT_EQ(a.UserGroup.Id(), "1");
    EXPECT_EQ(a.UserGroup.Name(), "All Users");
    EXPECT_EQ(a.Device.Id(), "541");
    EXPECT_EQ(a.Device.Name(), "Main entrance");
    // The reply does hold "index": 5 and a type code of 4865, so the zeros in these two checks
    // come from the loader passing over those keys.
    EXPECT_EQ(a.Index(), 0);          // never read
    EXPECT_EQ(a.EventType.Code(), 0);  // never read
    const TMarcatge& b = *events[1];
    // The text "In" gives 0 and no error, in contrast to "id", where a text that is no integer
    // fails the load.
    EXPECT_EQ(b.TnaKey(), 0);  // not an integer
    EXPECT_EQ(b.User.Id(), "13");
    EXPECT_EQ(b.User.Name(), "");
    // A null reference is treated like a missing one and leaves the group empty, while an object
    // without its id is an error.
    EXPECT_EQ(b.UserGroup.Id(), "");
}

TEST_F(EventSearch, MissingOrBadRequiredKeysFailTheLoad) {
    struct Case {
        const char* name;
        std::string event;
        const char* message;
    };
    // In the first two cases the datetime "d" is unreadable as well, yet the error is about the
    // id, so the id is read first. An event that is an array is reported as lacking its id and not
    // as having the wrong type.
    const Case cases[] = {
        {"no id", R"({"server_datetime": "s", "datetime": "d", "hint": "1"})", "'event' in the reply holds no 'id'"},
        {"id no integer", R"({"id": "x1", "server_datetime": "s", "datetime": "d", "hint": "1"})",
         "'x1' is not a valid integer value"},
        {"user without its id", Event("1", R"("user_id": {"name": "Ann"},)"), "'user_id' in the reply holds no 'user_id'"},
        {"device without its id", R"({"id": "1", "server_datetime": "s", "datetime": "2024-01-01T00:00:00Z", "hint": "1",)"
                                  R"( "device_id": {"name": "x"}})",
         "'device_id' in the reply holds no 'id'"},
        {"datetime unreadable", R"({"id": "1", "server_datetime": "s", "datetime": "yesterday", "hint": "1"})",
         "'yesterday' is not a valid ISO 8601 date-time"},
        {"event no object", "[1]", "'event' in the reply holds no 'id'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("POST", kSearch, OkReply(R"("EventCollection": {"rows": [)" + c.event + "]}"));
        TMarcatges events;
        EXPECT_EQ(MessageOf([&] { api.getEvents(response, events, "", "", "", 1); }), c.message);
        // The failing record is still in the list, whichever key caused the failure.
        EXPECT_EQ(events.size(), 1u);
    }
}

}  // namespace
