/*
 * Checks how the client's user group calls turn replies into group lists, how a new group is sent,
 * and how the lists look up an id by name. Most tests set a canned reply on the local server, make
 * one call, and compare the list, the response and the logged request. The two list calls append
 * to the list they are given, row by row in reply order, so a failure midway leaves the earlier
 * groups in place. The last test needs no server and fills its lists by hand.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using GroupCalls = LoggedInClient;

// The collection name appears twice in the reply and both are read, while "other" is skipped
// although it has rows too. The list ends with 4 entries: the one put in beforehand, two from the
// first collection and one from the second. Ids come out as text whether the reply holds 1 or "7".
TEST_F(GroupCalls, SearchPostsAnEmptyObjectAndAppendsEveryRowOfEveryCollection) {
    server.Reply("POST", "/api/v2/user_groups/search",
                 OkReply(R"("UserGroupCollection": {"rows": [{"id": 1, "name": "All Users"}, {"name": "Staff", "id": "7"}]},)"
                         R"( "other": {"rows": [{"id": "99"}]},)"
                         R"( "UserGroupCollection": {"total": "1", "rows": [{"id": "8"}]})"));
    TUserGroups groups;
    groups.userGroup.push_back(std::make_unique<TIdName>());  // calls only append
    const TJSONObject& reply = api.getUserGroups(response, groups);

    const TRecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    ASSERT_EQ(groups.userGroup.size(), 4u);
    EXPECT_EQ(groups.userGroup[1]->Id(), "1");
    EXPECT_EQ(groups.userGroup[1]->Name(), "All Users");
    EXPECT_EQ(groups.userGroup[2]->Id(), "7");
    EXPECT_EQ(groups.userGroup[2]->Name(), "Staff");
    EXPECT_EQ(groups.userGroup[3]->Id(), "8");
    EXPECT_EQ(groups.userGroup[3]->Name(), "");
    EXPECT_TRUE(response.ok);
    EXPECT_NE(reply.Find("UserGroupCollection"), nullptr);
}

// Depth decides how the parent is filled: 0 makes the group its own parent, a greater depth takes
// parent_id from the row, and a row without depth keeps an empty parent even though parent_id is
// present.
TEST_F(GroupCalls, TreeListReadsDepthAndParentOnlyWhenDepthIsThere) {
    server.Reply("GET", "/api/user_groups", OkReply(R"("UserGroupCollection": {"rows": [)"
        R"({"id": "1", "name": "All Users", "depth": 0},)"
        R"({"id": "5", "name": "Staff", "depth": "1", "parent_id": {"id": "1", "name": "All Users"}},)"
        R"({"id": "6", "name": "Loose", "parent_id": {"id": "1", "name": "All Users"}},)"
        R"({"id": "9", "name": "Nameless parent", "depth": 2, "parent_id": {"id": "5"}}]})"));
    T2UserGroups groups;
    api.BS2_getUserGroups(response, groups);

    const TRecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/api/user_groups");
    EXPECT_EQ(sent.body, "");
    EXPECT_FALSE(sent.HasHeader("Content-Type"));
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");

    struct Expected { const char* id; const char* name; int depth; const char* parentId; const char* parentName; };
    const Expected expected[] = {
        {"1", "All Users", 0, "1", ""},        // the root: its own id as parent
        {"5", "Staff", 1, "1", "All Users"},
        {"6", "Loose", 0, "", ""},             // no depth: parent_id is not read
        {"9", "Nameless parent", 2, "5", ""},
    };
    // ASSERT ends the test here on a wrong size, since the loop below indexes the list by the
    // expected entries.
    ASSERT_EQ(groups.userGroup.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        const T2UserGroup& g = *groups.userGroup[i];
        EXPECT_EQ(g.Id(), expected[i].id);
        EXPECT_EQ(g.Name(), expected[i].name);
        EXPECT_EQ(g.Depth(), expected[i].depth);
        EXPECT_EQ(g.ParentId(), expected[i].parentId);
        EXPECT_EQ(g.ParentName(), expected[i].parentName);
    }
}

// A status of 400 with a JSON body raises no exception: rows and "Response" are read as usual, and
// the caller learns of the refusal only from the response. The depth of 0 makes group 3 its own
// parent.
TEST_F(GroupCalls, RefusingReplyStillAddsItsGroupsAndReportsTheCode) {
    server.Reply("GET", "/api/user_groups", {400, {}, R"({"UserGroupCollection": {"rows": [{"id": "3", "depth": 0}]},)"
                                                      R"( "Response": {"code": "20", "message": "Bad"}})", {}});
    T2UserGroups groups;
    api.BS2_getUserGroups(response, groups);
    ASSERT_EQ(groups.userGroup.size(), 1u);
    EXPECT_EQ(groups.userGroup[0]->ParentId(), "3");
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "20");
    EXPECT_EQ(response.message, "Bad");
}

// A group joins the list before its members are read, so the broken second row is there with the
// id and name that stood before the bad depth. The exception ends the walk, which is why the third
// row is missing and the size is 2.
TEST_F(GroupCalls, GroupThatFailsToLoadStaysInTheListPartlyFilled) {
    server.Reply("GET", "/api/user_groups", OkReply(R"("UserGroupCollection": {"rows": [)"
        R"({"id": "1", "depth": 0}, {"id": "2", "name": "Broken", "depth": "deep"}, {"id": "3", "depth": 1}]})"));
    T2UserGroups groups;
    // A marker value: finding it unchanged after the exception shows that the reply's "Response"
    // was not reached.
    response.code = "earlier";
    EXPECT_EQ(MessageOf([&] { api.BS2_getUserGroups(response, groups); }), "'deep' is not a valid integer value");
    ASSERT_EQ(groups.userGroup.size(), 2u);
    EXPECT_EQ(groups.userGroup[1]->Id(), "2");
    EXPECT_EQ(groups.userGroup[1]->Name(), "Broken");
    EXPECT_EQ(groups.userGroup[1]->ParentId(), "");
    EXPECT_EQ(response.code, "earlier");  // the status was not read
}

TEST_F(GroupCalls, HostileReplyShapesFailWithAClearError) {
    struct Case { const char* name; std::string body; std::string message; };
    // An empty message marks the case that must succeed. The first three differ in the level at
    // which the wrong type stands: the rows, the collection, or the reply itself.
    const Case cases[] = {
        {"rows an object", R"({"UserGroupCollection": {"rows": {"id": "1"}}})",
         "'UserGroupCollection.rows' in the reply is not a JSON array"},
        {"collection a string", R"({"UserGroupCollection": "rows"})",
         "'UserGroupCollection' in the reply is not a JSON object"},
        {"reply an array", R"([{"UserGroupCollection": {}}])", "The server's reply is not a JSON object"},
        {"100,000 levels deep", R"({"UserGroupCollection": {"rows": [)" + std::string(100000, '[') +
                                    std::string(100000, ']') + "]}}",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("POST", "/api/v2/user_groups/search", {200, {}, c.body, {}});
        TUserGroups groups;
        const std::string message = MessageOf([&] { api.getUserGroups(response, groups); });
        // The nested brackets form a single element of "rows", so one group is expected however
        // deep they go. The parser has to get through 100,000 levels without exhausting the stack
        // for the call to return at all.
        if (c.message.empty()) {
            // An array element is no group: it is appended and loads nothing, without recursion.
            EXPECT_EQ(message, "no error");
            ASSERT_EQ(groups.userGroup.size(), 1u);
            EXPECT_EQ(groups.userGroup[0]->Id(), "");
        } else {
            EXPECT_EQ(message, c.message);
        }
    }
}

TEST_F(GroupCalls, TenMegabyteGroupListIsReadWhole) {
    std::string body = R"({"UserGroupCollection": {"rows": [)";
    const std::string padding(1000, 'x');
    // 10,000 names of 1,001 characters make 10,010,000 bytes before any other member is counted,
    // which is just enough for the size check below. A smaller count or padding would trip that
    // check.
    const int count = 10'000;
    for (int i = 0; i < count; ++i) {
        if (i) body += ",";
        body += R"({"id": ")" + std::to_string(i) + R"(", "name": "G)" + padding + R"(", "depth": 1, "parent_id": {"id": "1"}})";
    }
    body += "]}, " + std::string(kOkStatus) + "}";
    ASSERT_GT(body.size(), 10'000'000u);
    server.Reply("GET", "/api/user_groups", {200, {}, body, {}});
    T2UserGroups groups;
    api.BS2_getUserGroups(response, groups);
    ASSERT_EQ(groups.userGroup.size(), static_cast<std::size_t>(count));
    // Rows are numbered from 0, so the last id is "9999"; finding it shows that the tail of the
    // body arrived and was parsed.
    EXPECT_EQ(groups.userGroup.back()->Id(), std::to_string(count - 1));
    EXPECT_TRUE(response.ok);
}

TEST_F(GroupCalls, AddGroupSendsTheParentUnquotedAndTheNameEscaped) {
    server.Reply("POST", "/api/user_groups", OkReply(R"("UserGroup": {"id": "12"})"));
    const TJSONObject& reply = api.addUserGroups(response, "Night \"shift\"\\", "1");
    // The parent id is passed as the text "1" but goes out as the bare number 1. In the name, both
    // quotes and the closing backslash gain a backslash each.
    EXPECT_EQ(OnlyRequest().body, R"({"UserGroup": {"parent_id":{"id":1},"name":"Night \"shift\"\\"}})");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(reply.FindPath("UserGroup.id")->Text(), "12");
}

TEST_F(GroupCalls, AddGroupRefusesAParentIdThatIsNoDecimalIntegerBeforeSending) {
    // Since the id is written into the body without quotes, text such as 1,"x":2 would add a
    // member of its own to the JSON. Also refused are an empty id, a trailing space, hexadecimal
    // notation and 99999999999, which is all digits but beyond the 32-bit range.
    for (const char* parent : {"abc", "", "1,\"x\":2", "1 ", "0x10", "99999999999"}) {
        SCOPED_TRACE(parent);
        EXPECT_EQ(MessageOf([&] { api.addUserGroups(response, "Night", parent); }),
                  std::string("Parent group id '") + parent + "' is not a decimal integer");
    }
    // Checked once after the loop: none of the refused ids may have led to a request.
    EXPECT_TRUE(server.Requests().empty());
}

TEST(GroupCollections, FindIdReturnsTheFirstExactNameMatch) {
    TUserGroups idNames;
    T2UserGroups tree;
    // "Staff" appears twice on purpose, with ids 1 and 3, to tell the first match from the last.
    const std::pair<const char*, const char*> entries[] = {{"1", "Staff"}, {"2", "Guests"}, {"3", "Staff"}};
    for (const auto& [id, name] : entries) {
        idNames.userGroup.push_back(std::make_unique<TIdName>());
        idNames.userGroup.back()->SetId(id);
        idNames.userGroup.back()->SetName(name);
        tree.userGroup.push_back(std::make_unique<T2UserGroup>());
        tree.userGroup.back()->SetId(id);
        tree.userGroup.back()->SetName(name);
    }
    // Both list types must give the same answers. Case counts, so "staff" finds nothing, and an
    // unknown or empty name gives an empty id instead of an error.
    const std::pair<const char*, const char*> cases[] = {
        {"Staff", "1"}, {"Guests", "2"}, {"staff", ""}, {"Nobody", ""}, {"", ""},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(idNames.FindId(name), id) << name;
        EXPECT_EQ(tree.FindId(name), id) << name;
    }
    // An empty list gives the same empty id as a name that is not found.
    EXPECT_EQ(TUserGroups().FindId("Staff"), "");
}

}  // namespace
