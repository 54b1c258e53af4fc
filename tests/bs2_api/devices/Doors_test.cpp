// Door list and door opening against the stand-in server.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using DoorCalls = LoggedInClient;

const char* const kDoorSearch = "/api/v2/doors/search";

// Calls the overload without a list, so the reply holds no rows and the test is about the request
// alone.
TEST_F(DoorCalls, ListPostsTheFixedSearch) {
    server.Reply("POST", kDoorSearch, OkReply(""));
    api.DoorList(response);
    const TRecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");
    // The body is compared as exact text, so key order and the uneven spaces after colons and
    // commas count as much as the values.
    EXPECT_EQ(sent.body, R"({"limit": 1000,"search_text": "","door_group_id": "1","order_by": "name:false"})");
    EXPECT_TRUE(response.ok);
}

TEST_F(DoorCalls, ListAppendsEveryRowOfEveryCollection) {
    // Four members, of which two add doors. The first collection gives ids 1 and 2, the numeric 2
    // becoming the text "2" and "extra" being ignored. "Other" is skipped, and in the next
    // collection a "rows" that is text ends that collection, so id 98 is not read. The last one
    // adds id 3, which makes three.
    server.Reply("POST", kDoorSearch, OkReply(
        R"("DoorCollection": {"total": "3", "rows": [{"id": "1", "name": "Main", "extra": 1}, {"name": "Back", "id": 2}]},)"
        R"( "Other": {"rows": [{"id": "99"}]},)"
        R"( "DoorCollection": {"rows": "none", "rows": [{"id": "98"}]},)"
        R"( "DoorCollection": {"rows": [{"id": "3"}]})"));
    std::vector<std::unique_ptr<TIdName>> doors;
    api.DoorList(response, doors);
    ASSERT_EQ(doors.size(), 3u);
    EXPECT_EQ(doors[0]->Id(), "1");
    EXPECT_EQ(doors[0]->Name(), "Main");
    EXPECT_EQ(doors[1]->Id(), "2");
    EXPECT_EQ(doors[1]->Name(), "Back");
    EXPECT_EQ(doors[2]->Id(), "3");
    EXPECT_EQ(doors[2]->Name(), "");
}

TEST_F(DoorCalls, ListOnARefusalReturnsTheReplyAndAddsNothing) {
    server.Reply("POST", kDoorSearch, Refusal("401", "Login required"));
    std::vector<std::unique_ptr<TIdName>> doors;
    const TJSONObject& reply = api.DoorList(response, doors);
    EXPECT_TRUE(doors.empty());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "401");
    EXPECT_NE(reply.Find("Response"), nullptr);  // the reply itself
}

TEST_F(DoorCalls, DoorThatIsNoObjectIsNotAppended) {
    // The text "two" raises an exception in the middle of the walk, so the object with id 3 after
    // it is never reached and one door remains.
    server.Reply("POST", kDoorSearch, OkReply(R"("DoorCollection": {"rows": [{"id": "1"}, "two", {"id": "3"}]})"));
    std::vector<std::unique_ptr<TIdName>> doors;
    EXPECT_EQ(MessageOf([&] { api.DoorList(response, doors); }),
              "'DoorCollection.rows[]' in the reply is not a JSON object");
    ASSERT_EQ(doors.size(), 1u);  // a door is appended once filled
}

TEST_F(DoorCalls, OpenSendsTheIdAsABareNumberInOneRow) {
    server.Reply("POST", "/api/doors/open", OkReply(""));
    const std::pair<std::int32_t, const char*> cases[] = {
        {7, "7"},
        {-3, "-3"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
    };
    for (const auto& [door, text] : cases) {
        // Drops the previous round's request, so that the one examined below belongs to this door.
        server.ClearRequests();
        api.DoorOpen(response, door);
        const TRecordedRequest sent = OnlyRequest();
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.Header("bs-session-id"), "S1");
        // Door 7 must give {"DoorCollection": {"total": 1,"rows": [{"id":7}]}}, with no quotes
        // around the number and "total" matching the single row.
        EXPECT_EQ(sent.body, std::string(R"({"DoorCollection": {"total": 1,"rows": [{"id":)") + text + "}]}}");
        EXPECT_TRUE(response.ok);
    }
}

}  // namespace
