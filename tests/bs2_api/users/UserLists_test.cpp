// Searches, lists and reading one user, against the test server.

#include <gtest/gtest.h>

#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using UserLists = LoggedInClient;

// Drives the client's user calls against a scripted HTTP server and checks three things: the
// request that went out, the users that were filled in, and the error text. A test first plants
// canned replies on `server`, then calls `api`, then reads `response`, the caller's TUsers or
// TUser, and the last recorded request. The order matters, because a reply must be planted before
// the call that fetches it. The text below is a bare member without outer braces, since OkReply
// builds the whole reply around it.
const char* const kTwoUsers = R"("UserCollection": {"total": "2", "rows": [)"
                              R"({"user_id": "1", "name": "Ann", "photo": "P1", "cards": [{"id": "4"}]},)"
                              R"({"user_id": "2", "name": "Bob"}]})";

TEST_F(UserLists, SearchRequestsAreBuiltExactly) {
    server.SetDefaultReply(OkReply(""));
    // The search text holds both kinds of quote. The double quotes must arrive escaped as \" or
    // the body would stop being JSON, while the apostrophe goes through unchanged.
    api.getUsers(response, "O'Neil \"Jr\"");
    TRecordedRequest sent = server.LastRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v2/users/search");
    // The body is compared as text, so member order and spacing count too. The group "1", limit 0
    // and the order are added by the call itself, as the caller gives just the text.
    EXPECT_EQ(sent.body, R"({"limit": 0,"search_text": "O'Neil \"Jr\"","user_group_id": "1","order_by": "name:false"})");
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");

    struct Case { const char* name; std::function<void()> call; const char* target; };
    // The lambdas run later, in the loop, and share the fixture's `response`. An empty order
    // leaves the parameter out. In a given order '&', '=' and '#' become %26, %3D and %23, so
    // "x&limit=9#" stays one value and cannot add a second limit, yet the ':' of "name:true" stays
    // plain. getUsersParams does no such encoding: its caller must pass a finished query.
    const Case cases[] = {
        {"group without order", [&] { api.getUsers(response, 7, ""); }, "/api/users?limit=0&group_id=7"},
        {"group with order", [&] { api.getUsers(response, -2, "name:true"); },
         "/api/users?limit=0&group_id=-2&order_by=name:true"},
        {"order that would add parameters", [&] { api.getUsers(response, 1, "x&limit=9#"); },
         "/api/users?limit=0&group_id=1&order_by=x%26limit%3D9%23"},
        {"caller's query as given", [&] { api.getUsersParams(response, "limit=5&offset=10&order_by=name:false"); },
         "/api/users?limit=5&offset=10&order_by=name:false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        sent = server.LastRequest();
        EXPECT_EQ(sent.method, "GET");
        EXPECT_EQ(sent.target, c.target);
        EXPECT_EQ(sent.body, "");
        EXPECT_TRUE(response.ok);
    }
}

TEST_F(UserLists, EveryListWalkAppendsTheRowsWithoutPhotos) {
    // Replies are keyed by method and full target. The text walk posts to the v2 search address
    // while the other two use GET, so each walk needs its own entry.
    server.Reply("POST", "/api/v2/users/search", OkReply(kTwoUsers));
    server.Reply("GET", "/api/users?limit=0&group_id=1", OkReply(kTwoUsers));
    server.Reply("GET", "/api/users?limit=2", OkReply(kTwoUsers));
    // The lambdas in the table spell out their reference return type. Without it they would return
    // a copy, and the reference handed on by std::function would point at a temporary that is
    // already gone.
    struct Case { const char* name; std::function<const TJSONObject&(TUsers&)> call; };
    const Case cases[] = {
        {"by text", [&](TUsers& u) -> const TJSONObject& { return api.getUsersList(response, u, "a"); }},
        {"by group", [&](TUsers& u) -> const TJSONObject& { return api.getUsersList(response, u, 1, ""); }},
        {"by query", [&](TUsers& u) -> const TJSONObject& { return api.getUsersParamsList(response, u, "limit=2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUsers users;
        users.user.push_back(std::make_unique<TUser>());  // walks only append
        const TJSONObject& reply = c.call(users);
        EXPECT_TRUE(response.ok);
        EXPECT_NE(reply.Find("UserCollection"), nullptr);
        // One user was there before and two rows were added, hence 3, with the rows at positions 1
        // and 2. ASSERT stops the test here on a wrong size, before the indexing below could run
        // past the end.
        ASSERT_EQ(users.user.size(), 3u);
        EXPECT_EQ(users.user[1]->Name(), "Ann");
        // Ann's row does carry the photo "P1"; list walks load users with the photo left out.
        EXPECT_EQ(users.user[1]->Photo(), "");
        EXPECT_EQ(users.user[1]->Cards.size(), 1u);
        EXPECT_EQ(users.user[2]->UserId(), "2");
    }
}

TEST_F(UserLists, RefusalGivesAnEmptyObjectAndLeavesTheUsersAlone) {
    // The refusal still carries a well-formed collection with one row, so an empty list afterwards
    // shows that the walks did not read rows from a refused reply. The call does not throw for
    // this 401: the failure is reported through `response`.
    server.SetDefaultReply({401, {}, R"({"UserCollection": {"total": 1, "rows": [{"user_id": "1"}]},)"
                                     R"( "Response": {"code": "401", "message": "Login required"}})", {}});
    TUsers users;
    EXPECT_EQ(api.getUsersList(response, users, "a").Count(), 0u);
    EXPECT_EQ(api.getUsersList(response, users, 1, "").Count(), 0u);
    EXPECT_EQ(api.getUsersParamsList(response, users, "x=1").Count(), 0u);
    // The same list went through all three walks, so one check at the end covers them together.
    EXPECT_TRUE(users.user.empty());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.message, "Login required");
}

TEST_F(UserLists, QueryListReadsRowsOnlyForAPositiveTotal) {
    struct Case { const char* name; std::string members; std::size_t users; };
    // The total opens the way to the rows but does not count them: a total of 1 followed by two
    // rows gives two users, while 0 or -1 gives none even with a row present. It may be a number
    // or text, and a missing collection is not an error.
    const Case cases[] = {
        {"total 0", R"("UserCollection": {"total": 0, "rows": [{"user_id": "1"}]})", 0},
        {"negative total", R"("UserCollection": {"total": "-1", "rows": [{"user_id": "1"}]})", 0},
        {"no collection", R"("Other": {"total": 3})", 0},
        {"total 1, rows after", R"("UserCollection": {"total": "1", "rows": [{"user_id": "1"}, {"user_id": "2"}]})", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("GET", "/api/users?q", OkReply(c.members));
        TUsers users;
        const TJSONObject& reply = api.getUsersParamsList(response, users, "q");
        EXPECT_EQ(users.user.size(), c.users);
        EXPECT_TRUE(response.ok);
        EXPECT_NE(reply.Find("Response"), nullptr);  // the reply itself
    }
}

TEST_F(UserLists, EachWalkDecoratesItsErrorsItsOwnWay) {
    const std::string base = server.BaseURL();
    struct Case {
        const char* name;
        TCannedReply reply;
        std::string byText, byGroup, byQuery;
    };
    // The next four bodies are written out whole, braces included, because the query walk quotes
    // the reply in its error and the expected text must be built from the same JSON.
    const std::string badTotal = std::string("{") + R"("UserCollection":{"total":"lots"},)" + kOkStatus + "}";
    const std::string noTotal = std::string("{") + R"("UserCollection":{"rows":[]},)" + kOkStatus + "}";
    const std::string noRows = std::string("{") + R"("UserCollection":{"total":2},)" + kOkStatus + "}";
    const std::string rowsObject = std::string("{") + R"("UserCollection":{"total":1,"rows":{"user_id":"1"}},)" + kOkStatus + "}";
    const std::string compact = [](const std::string& body) { return TJSONDocument::Parse(body).Root().ToJSON(); }(badTotal);
    // The text walk passes the message on bare, the group walk puts "1" before it, and the query
    // walk puts the URL and the compact reply before it, on separate lines. With nothing parsed,
    // as for status 404, the reply part is empty and two line breaks meet. Text and group walks
    // report "no error" for a bad or missing total and for missing rows, since they do not depend
    // on those; the query walk does.
    const Case cases[] = {
        {"transport: status 404", {404, {}, "", {}},
         "HTTPProtocolError:404", "1HTTPProtocolError:404", base + "users?q\r\n\r\nHTTPProtocolError:404"},
        {"reply not JSON", {200, {}, "<html>", {}},
         "", "", ""},
        {"total not an integer", {200, {}, badTotal, {}},
         "no error", "no error", base + "users?q\r\n" + compact + "\r\n'lots' is not a valid integer value"},
        {"no total", {200, {}, noTotal, {}}, "no error", "no error",
         base + "users?q\r\n" + TJSONDocument::Parse(noTotal).Root().ToJSON() + "\r\nThe reply's 'UserCollection' holds no 'total'"},
        {"positive total, no rows", {200, {}, noRows, {}}, "no error", "no error",
         base + "users?q\r\n" + TJSONDocument::Parse(noRows).Root().ToJSON() + "\r\nThe reply's 'UserCollection' holds no 'rows'"},
        {"rows not an array", {200, {}, rowsObject, {}},
         "'UserCollection.rows' in the reply is not a JSON array", "1'UserCollection.rows' in the reply is not a JSON array",
         base + "users?q\r\n" + TJSONDocument::Parse(rowsObject).Root().ToJSON() + "\r\n'UserCollection.rows' in the reply is not a JSON array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetDefaultReply(c.reply);
        TUsers users;
        const std::string byText = MessageOf([&] { api.getUsersList(response, users, "a"); });
        const std::string byGroup = MessageOf([&] { api.getUsersList(response, users, 1, ""); });
        const std::string byQuery = MessageOf([&] { api.getUsersParamsList(response, users, "q"); });
        if (c.byText.empty()) {
            // Not JSON: the parser's message, decorated the same way.
            EXPECT_EQ(byText.rfind("The server's reply is not JSON", 0), 0u) << byText;
            EXPECT_EQ(byGroup, "1" + byText);
            EXPECT_EQ(byQuery, base + "users?q\r\n\r\n" + byText);
            continue;
        }
        EXPECT_EQ(byText, c.byText);
        EXPECT_EQ(byGroup, c.byGroup);
        EXPECT_EQ(byQuery, c.byQuery);
    }
}

TEST_F(UserLists, UserThatFailsToLoadStaysInTheListPartlyFilled) {
    server.Reply("GET", "/api/users?limit=0&group_id=1", OkReply(R"("UserCollection": {"rows": [)"
        R"({"user_id": "1"}, {"user_id": "2", "name": "Half", "last_modified": "soon", "email": "never"}, {"user_id": "3"}]})"));
    TUsers users;
    EXPECT_EQ(MessageOf([&] { api.getUsersList(response, users, 1, ""); }), "1'soon' is not a valid integer value");
    // Rows are loaded in order and a user joins the list before it is loaded, so the failing
    // second row leaves two users and the third is not reached. Inside that row "name" came before
    // the bad "last_modified" and is kept; "email" came after it and is not read.
    ASSERT_EQ(users.user.size(), 2u);
    EXPECT_EQ(users.user[1]->UserId(), "2");
    EXPECT_EQ(users.user[1]->Name(), "Half");
    EXPECT_EQ(users.user[1]->Email(), "");
}

TEST_F(UserLists, HugeAndDeepRepliesEndWithAResultOrAClearError) {
    // 10 MB: 20,000 users of about 500 bytes each.
    std::string body = R"({"UserCollection": {"total": "20000", "rows": [)";
    const std::string title(450, 't');
    for (int i = 0; i < 20'000; ++i) {
        if (i) body += ",";
        body += R"({"user_id": ")" + std::to_string(i) + R"(", "name": "User )" + std::to_string(i) +
                R"(", "user_title": ")" + title + R"(", "user_group_id": {"id": "1"}})";
    }
    body += "]}, ";
    body += kOkStatus;
    body += "}";
    // Guards the premise of the test: shorter rows would quietly turn this into a small reply.
    ASSERT_GT(body.size(), 10'000'000u);
    server.Reply("GET", "/api/users?big", {200, {}, body, {}});
    TUsers users;
    api.getUsersParamsList(response, users, "big");
    ASSERT_EQ(users.user.size(), 20'000u);
    EXPECT_EQ(users.user.back()->UserId(), "19999");

    // 100,000 levels: a row that is an array, a group nested ever deeper.
    const std::string deepArray = std::string(100000, '[') + std::string(100000, ']');
    std::string deepObject;
    // Opens 100,000 objects, each the "id" of the one around it; the closing braces appended below
    // must match that count. Code that called itself once per level could run out of stack on such
    // input.
    for (int i = 0; i < 100000; ++i) deepObject += R"({"id":)";
    deepObject += '1';
    deepObject.append(100000, '}');
    struct Case { const char* name; std::string body; std::string message; std::string groupId; };
    const Case cases[] = {
        {"row nested", R"({"UserCollection": {"rows": [)" + deepArray + "]}, " + kOkStatus + "}",
         "1'user' in the reply is not a JSON object", ""},
        {"group nested", R"({"UserCollection": {"rows": [{"user_id": "1", "user_group_id": )" + deepObject + "}]}, " +
                             kOkStatus + "}", "no error", ""},  // an object has no text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("GET", "/api/users?limit=0&group_id=1", {200, {}, c.body, {}});
        TUsers deep;
        EXPECT_EQ(MessageOf([&] { api.getUsersList(response, deep, 1, ""); }), c.message);
        ASSERT_EQ(deep.user.size(), 1u);  // appended before loading, in both cases
        EXPECT_EQ(deep.user[0]->UserGroup.Id(), c.groupId);
    }
}

TEST_F(UserLists, ReadingOneUserLoadsItWithThePhotoWhateverTheStatus) {
    // The id "10/..?x=1" is encoded down to its dots, so it stays one path segment and cannot
    // change the path or start a query. The status is 400, yet the user is loaded, so a caller has
    // to look at `response` to learn of the refusal.
    server.Reply("GET", "/api/users/10%2F%2E%2E%3Fx%3D1", {400, {}, R"({"User": {"user_id": "10", "photo": "P"},)"
                                                                  R"( "User": {"name": "Second"}, "Response": {"code": "9"}})", {}});
    TUser user;
    api.getUser(response, user, "10/..?x=1");
    EXPECT_EQ(server.LastRequest().target, "/api/users/10%2F%2E%2E%3Fx%3D1");
    EXPECT_EQ(user.UserId(), "10");
    EXPECT_EQ(user.Photo(), "P");
    EXPECT_EQ(user.Name(), "Second");  // every "User" pair is loaded
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "9");
}

TEST_F(UserLists, ReadingOneUserAsText) {
    server.Reply("GET", "/api/users/10", OkReply(R"("User": {"user_id": "10", "n": 1.50})"));
    // The user comes back as compact JSON with its numbers as written: 1.50 does not turn into
    // 1.5.
    EXPECT_EQ(api.getUser("10"), R"({"user_id":"10","n":1.50})");
    EXPECT_EQ(server.LastRequest().Header("bs-session-id"), "S1");

    struct Case { const char* name; TCannedReply reply; std::string message; };
    // A reply that parses but has no "User" is quoted in the error, indented by four spaces a
    // level. One that does not parse leaves nothing after the arrow, and a 404 gives the transport
    // error even though its body holds a "User".
    const Case cases[] = {
        {"no User", {200, {}, R"({"Response": {"code": "0"}})", {}},
         "ERROR: JSON->{\n    \"Response\": {\n        \"code\": \"0\"\n    }\n}"},
        {"not JSON", {200, {}, "<html>", {}}, "ERROR: JSON->"},
        {"empty", {200, {}, "", {}}, "ERROR: JSON->"},
        {"an array", {200, {}, "[1]", {}}, "ERROR: JSON->[\n    1\n]"},
        {"status 404", {404, {}, R"({"User": {}})", {}}, "HTTPProtocolError:404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("GET", "/api/users/10", c.reply);
        EXPECT_EQ(MessageOf([&] { api.getUser("10"); }), c.message);
    }
    server.Reply("GET", "/api/users/10", {200, {}, std::string(100000, '[') + std::string(100000, ']'), {}});
    // The quoted reply starts with "[[[" and no line breaks, unlike "[1]" above. Indenting 100,000
    // levels by four spaces each would take about 40 billion spaces over the opening and closing
    // lines.
    EXPECT_EQ(MessageOf([&] { api.getUser("10"); }).rfind("ERROR: JSON->[[[", 0), 0u);
}

}  // namespace
