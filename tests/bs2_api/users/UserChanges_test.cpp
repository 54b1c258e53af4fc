// Creating, changing and deleting users: the exact bodies and the changes made to the record.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

// Gives each test a client from LoggedInClient and a user with just id, name and group set. The
// default reply answers whatever target a call uses, so the tests need not register one for each,
// and they compare the recorded request and the user object afterwards.
class UserChanges : public LoggedInClient {
protected:
    UserChanges() {
        server.SetDefaultReply(OkReply(""));
        // The dates are left unset on purpose: they lie before 2001, so the calls have to raise
        // them to the lower limit.
        fresh.SetUserId("1001");
        fresh.SetName("Ann");
        fresh.UserGroup.SetId("1");
    }

    // The user owns its cards through unique pointers, so the card is created in place and then
    // filled through the list.
    static void AddCard(TUser& user, const std::string& id) {
        user.Cards.push_back(std::make_unique<TCard>());
        user.Cards.back()->SetId(id);
    }

    TUser fresh;  // as a caller fills a new TUser: id, name and group
};

// The group id is written as a number, but disabled is a quoted string. The creation table below
// builds its expected bodies by replacing pieces of this text, so a change here reaches those rows
// as well.
const char* const kFreshBody =
    R"({"User": {"user_id":"1001","name":"Ann","phone":"","user_group_id":{"id":1},"disabled":"false",)"
    R"("start_datetime":"2001-01-01T00:00:00.000Z","expiry_datetime":"2001-01-01T23:59:00.000Z","user_title":""}})";

TEST_F(UserChanges, CreatingAFreshUserClampsBothDatesAndSendsNoEmailNorCards) {
    api.addUser(response, fresh, false);
    const TRecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/users");
    EXPECT_EQ(sent.body, kFreshBody);
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    // The limits are written back to the caller's object and not just into the body. An unset
    // start becomes 2001-01-01 00:00 and an unset expiry 23:59 on the same day.
    EXPECT_EQ(fresh.StartDatetime(), TDateTime::Encode(2001, 1, 1));
    EXPECT_EQ(fresh.ExpiryDatetime(), TDateTime::Encode(2001, 1, 1, 23, 59));
    EXPECT_TRUE(response.ok);
}

TEST_F(UserChanges, CreationBodyPieces) {
    // The expected body is kFreshBody with the text in from replaced by to; an empty from means
    // that the body stays as it is.
    struct Case { const char* name; std::function<void(TUser&)> change; std::string from; std::string to; };
    // Creation cleans less than a change does: in the name only the full stops are replaced here,
    // and the phone goes out with its blanks and brackets, while putUser also replaces slashes and
    // strips the phone.
    const Case cases[] = {
        {"email of spaces and a tab is left out", [](TUser& u) { u.SetEmail("  \t "); }, "", ""},
        {"email with spaces is sent as held", [](TUser& u) { u.SetEmail(" ann@example.com "); },
         R"("name":"Ann",)", R"("name":"Ann","email":" ann@example.com ",)"},
        {"two cards, no comma after the last", [](TUser& u) { AddCard(u, "7"); AddCard(u, "9"); },
         R"("user_title":""}})", R"("user_title":"","cards":[{"id":"7"},{"id":"9"}]}})"},
        {"full stops become spaces, apostrophes and slashes stay", [](TUser& u) { u.SetName("A.B. O'Neil/x"); },
         R"("name":"Ann")", R"("name":"A B  O'Neil/x")"},
        {"quoted values are escaped", [](TUser& u) { u.SetUserTitle("\"Boss\"\n"); },
         R"("user_title":"")", R"("user_title":"\"Boss\"\n")"},
        {"phone sent as held", [](TUser& u) { u.SetPhoneNumber("+34 (600)"); },
         R"x("phone":"")x", R"x("phone":"+34 (600)")x"},
        {"dates from 2001 on are kept", [](TUser& u) {
             // Creation keeps a start in 2045, a year that putUser would pull back to 2030. The
             // expiry of 2001-01-01 00:00 is already within the limit, so it keeps its midnight
             // and is not moved to 23:59.
             u.SetStartDatetime(TDateTime::Encode(2045, 6, 1, 8, 30));
             u.SetExpiryDatetime(TDateTime::Encode(2001, 1, 1)); },
         "2001-01-01T00:00:00.000Z\",\"expiry_datetime\":\"2001-01-01T23:59:00.000Z",
         "2045-06-01T08:30:00.000Z\",\"expiry_datetime\":\"2001-01-01T00:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a new user, because addUser changes the object it is given.
        TUser user;
        user.SetUserId("1001");
        user.SetName("Ann");
        user.UserGroup.SetId("1");
        c.change(user);
        api.addUser(response, user, false);
        std::string expected = kFreshBody;
        if (!c.from.empty()) {
            const std::size_t at = expected.find(c.from);
            // A piece that is missing from kFreshBody stops the test here; replace would otherwise
            // throw on the position npos.
            ASSERT_NE(at, std::string::npos);
            expected.replace(at, c.from.size(), c.to);
        }
        EXPECT_EQ(server.LastRequest().body, expected);
        // Equal text alone would also pass if the expected body were malformed, so the body is
        // parsed as well.
        EXPECT_NO_THROW(TJSONDocument::Parse(server.LastRequest().body));
    }
}

TEST_F(UserChanges, CreationLeavesTheEndpointOnlyWhenAsked) {
    response.endpoint = "earlier";
    api.addUser(response, fresh, false);
    EXPECT_EQ(response.endpoint, "earlier");
    api.addUser(response, fresh, true);
    // The endpoint text is the method, the full URL, a line break and then the body exactly as
    // sent.
    EXPECT_EQ(response.endpoint, "POST " + server.BaseURL() + "users\r\n" + server.LastRequest().body);
}

TEST_F(UserChanges, CreationRefusesAGroupIdThatIsNoDecimalIntegerBeforeSending) {
    // The group id goes into the body without quotes, so this text would close the inner object
    // and add a disabled member of its own. That is why it must be a decimal integer.
    fresh.UserGroup.SetId("1},\"disabled\":\"true\"");
    fresh.SetName("A.B");
    EXPECT_EQ(MessageOf([&] { api.addUser(response, fresh, true); }),
              "User group id '1},\"disabled\":\"true\"' is not a decimal integer");
    EXPECT_TRUE(server.Requests().empty());
    // The record's changes stay.
    EXPECT_EQ(fresh.Name(), "A B");
    EXPECT_EQ(fresh.StartDatetime(), TDateTime::Encode(2001, 1, 1));
}

TEST_F(UserChanges, ChangingWithFlagsSendsOnlyTheChosenFields) {
    // The flags stand in the order of putUser's parameters, which is also the order of the members
    // in the body: index 3 is the group and index 5 the start.
    struct Case { const char* name; std::array<bool, 8> flags; std::string body; };
    const std::array<bool, 8> none{};
    // Without a flag the request is still sent, with an empty User object.
    const Case cases[] = {
        {"no flag", none, R"({"User": {}})"},
        {"group only", {false, false, false, true, false, false, false, false},
         R"({"User": {"user_group_id":{"id":5}}})"},
        {"start only", {false, false, false, false, false, true, false, false},
         R"({"User": {"start_datetime":"2030-12-31T00:00:00.000Z"}})"},
        {"every flag", {true, true, true, true, true, true, true, true},
         R"({"User": {"name":"A B   x ","email":"a@b.c","phone":"+3460012","user_group_id":{"id":5},)"
         R"("disabled":"true","start_datetime":"2030-12-31T00:00:00.000Z",)"
         R"("expiry_datetime":"2001-01-01T23:59:00.000Z","user_title":"T\"1"}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUser user;
        // The blank in the id must be percent-encoded, which makes the path end in "10%2001".
        user.SetUserId("10 01");
        user.SetName("A.B|/*x?");
        user.SetEmail("a@b.c");
        user.SetPhoneNumber("+34 (600) 1-2.");
        user.UserGroup.SetId("5");
        user.SetDisabled("true");
        // Both dates lie outside the range. 2045 is set to 2030-12-31 at midnight, losing its own
        // time, and 1990 becomes 2001-01-01 at 23:59.
        user.SetStartDatetime(TDateTime::Encode(2045, 3, 4, 5, 6));
        user.SetExpiryDatetime(TDateTime::Encode(1990, 1, 1));
        user.SetUserTitle("T\"1");
        const auto& f = c.flags;
        api.putUser(response, user, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7]);
        const TRecordedRequest sent = OnlyRequest();
        // Cleared on each pass so that the next one again finds a single request.
        server.ClearRequests();
        EXPECT_EQ(sent.method, "PUT");
        EXPECT_EQ(sent.target, "/api/users/10%2001");
        EXPECT_EQ(sent.body, c.body);
        // The record is clamped and sanitised whatever the flags.
        EXPECT_EQ(user.StartDatetime(), TDateTime::Encode(2030, 12, 31));
        EXPECT_EQ(user.ExpiryDatetime(), TDateTime::Encode(2001, 1, 1, 23, 59));
        EXPECT_EQ(user.Name(), "A B   x ");
        // Blanks, brackets, the hyphen and the full stop are removed, and the shortened number is
        // stored in the user even when the phone flag is off.
        EXPECT_EQ(user.PhoneNumber(), "+3460012");
    }
}

TEST_F(UserChanges, ChangingClampsDatesIntoTheServersRange) {
    struct Case { TDateTime start, expiry, heldStart, heldExpiry; };
    // The range runs by whole days from 2001-01-01 to 2030-12-31. In the last row a start at
    // 23:59:59.999 on the final day is kept, although it is later than the midnight that a start
    // in 2031 is set to. An expiry at midnight on the first day is kept as well, although it is
    // earlier than the 23:59 given to an unset one.
    const Case cases[] = {
        {TDateTime(), TDateTime(), TDateTime::Encode(2001, 1, 1), TDateTime::Encode(2001, 1, 1, 23, 59)},
        {TDateTime::Encode(2031, 1, 1), TDateTime::Encode(2099, 5, 5, 5, 5),
         TDateTime::Encode(2030, 12, 31), TDateTime::Encode(2030, 12, 31, 23, 59)},
        {TDateTime::Encode(2030, 12, 31, 23, 59, 59, 999), TDateTime::Encode(2001, 1, 1, 0, 0),
         TDateTime::Encode(2030, 12, 31, 23, 59, 59, 999), TDateTime::Encode(2001, 1, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DateToISO8601(c.start));
        fresh.SetStartDatetime(c.start);
        fresh.SetExpiryDatetime(c.expiry);
        api.putUser(response, fresh, false, false, false, false, false, true, true, false);
        EXPECT_EQ(fresh.StartDatetime(), c.heldStart);
        EXPECT_EQ(fresh.ExpiryDatetime(), c.heldExpiry);
        EXPECT_EQ(server.LastRequest().body, "{\"User\": {\"start_datetime\":\"" + DateToISO8601(c.heldStart) +
                                                 "\",\"expiry_datetime\":\"" + DateToISO8601(c.heldExpiry) + "\"}}");
    }
}

TEST_F(UserChanges, ChangingWithFlagsAddsTheBodyToItsErrors) {
    // The body that was sent is added in brackets after the error text.
    server.SetDefaultReply({404, {}, "", {}});
    EXPECT_EQ(MessageOf([&] { api.putUser(response, fresh, true, false, false, false, false, false, false, false); }),
              R"(HTTPProtocolError:404[{"User": {"name":"Ann"}}])");
    fresh.UserGroup.SetId("five");
    // The group id fails while the body is being put together, so the brackets hold only the part
    // written so far, ending in the comma after the name.
    EXPECT_EQ(MessageOf([&] { api.putUser(response, fresh, true, false, false, true, false, false, false, false); }),
              R"(User group id 'five' is not a decimal integer[{"User": {"name":"Ann",])");
}

TEST_F(UserChanges, OneFieldBodyAndDeletion) {
    // With a field name and a value, the call builds the body itself and escapes the quotes in the
    // value.
    api.putUser(response, "1001", "user_title", "Chief \"A\"");
    TRecordedRequest sent = server.LastRequest();
    EXPECT_EQ(sent.method, "PUT");
    EXPECT_EQ(sent.target, "/api/users/1001");
    EXPECT_EQ(sent.body, R"({"User": {"user_title":"Chief \"A\""}})");

    // With a finished body, the text goes out unchanged, so true stays an unquoted JSON value. The
    // slash in the id is encoded, or it would split the path.
    api.putUser(response, "a/b", R"({"User": {"disabled": true}})");
    sent = server.LastRequest();
    EXPECT_EQ(sent.target, "/api/users/a%2Fb");
    EXPECT_EQ(sent.body, R"({"User": {"disabled": true}})");

    // The id is one query value: with "&" sent as %26 and "=" as %3D, it cannot add a second
    // parameter.
    api.delUser(response, "7&id=8");
    sent = server.LastRequest();
    EXPECT_EQ(sent.method, "DELETE");
    EXPECT_EQ(sent.target, "/api/users?id=7%26id%3D8");
    EXPECT_EQ(sent.body, "");
    EXPECT_FALSE(sent.HasHeader("Content-Type"));
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");
    EXPECT_TRUE(response.ok);
}

}  // namespace
