// TUser and TUsers on their own: loading a user object, the name rule, Find.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include <iterator>
#include <memory>

#include "bs2_api/TUsers.h"
#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

// Checks the user record without a server: a JSON text is parsed, handed to TUser::Load, and read
// back through the accessors. Load works on top of what the user already holds, so present keys
// replace values, absent ones leave them, and list elements are appended. A failure part way keeps
// what was set before it. The later tests make, free and remake users, also across threads, to
// show that nothing of an earlier user or date shows up in a later one. The text below mixes
// numbers and Booleans given as JSON values and as strings.
const char* const kFullUser = R"({
    "user_id": "1001", "name": "Ann Example", "disabled": false, "card_count": "2", "face_count": 1,
    "visual_face_count": "0", "fingerprint_template_count": "3", "last_modified": "123456",
    "email": "ann@example.com", "phone": "+34 600", "password_exists": "true", "photo_exists": true,
    "photo": "iVBORw0KGgo=", "pin_exists": "false", "status": "AC",
    "start_datetime": "2001-01-01T00:00:00.00Z", "expiry_datetime": "2030-12-31T23:59:00+01:00",
    "expired": "False", "user_title": "Technician", "unknown": {"deep": [1, 2]},
    "user_group_id": {"id": 5, "name": "Staff", "other": "x"},
    "user_custom_fields": [
        {"item": "Blue", "custom_field": {"id": "3", "name": "Colour"}},
        {"item": "No name", "custom_field": {"id": "4"}},
        {"custom_field": {"name": "Badge"}, "item": "B-7"}
    ],
    "cards": [
        {"id": "11", "card_id": "5001", "display_card_id": "D5001", "status": "1", "is_blocked": "True",
         "is_assigned": "true", "mobile_card": false},
        {"card_id": "no id, skipped"},
        {"id": "12"}
    ]
})";

TEST(UserRecord, CreatedEmpty) {
    const TUser user;
    // The disabled flag is held as text and starts as "false", unlike the other texts, which start
    // empty.
    EXPECT_EQ(user.Disabled(), "false");
    EXPECT_EQ(user.Name(), "");
    EXPECT_EQ(user.CardCount(), 0);
    EXPECT_EQ(user.StartDatetime(), TDateTime());
    // An unset date is not a special empty value but day zero of the date type, which falls in
    // 1899. Code that shows dates must expect that year for a user without them.
    EXPECT_EQ(user.StartDatetime().Year(), 1899);
    EXPECT_FALSE(user.Expired());
    EXPECT_TRUE(user.CampsAfegits.empty());
    EXPECT_TRUE(user.Cards.empty());
}

TEST(UserRecord, LoadFillsEveryFieldWithItsConversion) {
    const TJSONDocument reply = TJSONDocument::Parse(kFullUser);
    TUser user;
    user.Load(reply.Root(), true);
    EXPECT_EQ(user.UserId(), "1001");
    EXPECT_EQ(user.Name(), "Ann Example");
    // This flag came as a JSON Boolean and password_exists as a string, yet both are held as the
    // same kind of text.
    EXPECT_EQ(user.Disabled(), "false");
    EXPECT_EQ(user.CardCount(), 2);
    EXPECT_EQ(user.FaceCount(), 1);
    EXPECT_EQ(user.VisualFaceCount(), 0);
    EXPECT_EQ(user.FingerprintTemplateCount(), 3);
    EXPECT_EQ(user.LastModified(), 123456);
    EXPECT_EQ(user.Email(), "ann@example.com");
    EXPECT_EQ(user.PhoneNumber(), "+34 600");
    EXPECT_EQ(user.PasswordExist(), "true");
    EXPECT_EQ(user.PhotoExist(), "true");
    EXPECT_EQ(user.Photo(), "iVBORw0KGgo=");
    EXPECT_EQ(user.PinExist(), "false");
    EXPECT_EQ(user.Status(), "AC");
    // Two fraction digits were read and three are written, so the texts differ although the moment
    // is the same.
    EXPECT_EQ(DateToISO8601(user.StartDatetime()), "2001-01-01T00:00:00.000Z");
    EXPECT_EQ(DateToISO8601(user.ExpiryDatetime()), "2030-12-31T22:59:00.000Z");  // to UTC
    // Given as "False": unlike the card flags below, this field is converted to a real Boolean and
    // takes a capital letter.
    EXPECT_FALSE(user.Expired());
    EXPECT_EQ(user.UserTitle(), "Technician");
    EXPECT_EQ(user.UserGroup.Id(), "5");
    EXPECT_EQ(user.UserGroup.Name(), "Staff");

    // Custom fields without a field name add nothing; one without an id keeps IdId empty.
    ASSERT_EQ(user.CampsAfegits.size(), 2u);
    // The names cross over here: IdId holds the id of "custom_field", Id holds its name, and Name
    // holds the value from "item". The second entry gives "item" after "custom_field", so the
    // order of the two does not matter.
    EXPECT_EQ(user.CampsAfegits[0]->IdId(), "3");
    EXPECT_EQ(user.CampsAfegits[0]->Id(), "Colour");
    EXPECT_EQ(user.CampsAfegits[0]->Name(), "Blue");
    EXPECT_EQ(user.CampsAfegits[1]->IdId(), "");
    EXPECT_EQ(user.CampsAfegits[1]->Id(), "Badge");
    EXPECT_EQ(user.CampsAfegits[1]->Name(), "B-7");

    // Cards without "id" are skipped; a user's card flags are true only for exactly "true".
    ASSERT_EQ(user.Cards.size(), 2u);
    const TCard& card = *user.Cards[0];
    EXPECT_EQ(card.Id(), "11");
    EXPECT_EQ(card.CardId(), "5001");
    EXPECT_EQ(card.DisplayCardId(), "D5001");
    EXPECT_EQ(card.Status(), 1);
    EXPECT_FALSE(card.IsBlocked());  // "True"
    EXPECT_TRUE(card.IsAssigned());
    EXPECT_FALSE(card.MobileCard());
    // A card read inside a user does not get that user's id filled in.
    EXPECT_EQ(card.UserId(), "");
    EXPECT_EQ(user.Cards[1]->Id(), "12");
    EXPECT_EQ(user.Cards[1]->CardId(), "");
}

// A card is read as looking each key up: the first member of a name counts, and nothing of an
// element without "id" is read, not even a status that would not convert.
TEST(UserRecord, CardsTakeTheFirstMemberOfEachName) {
    TUser user;
    // The parsed document is a temporary that ends with this statement, so the checks below read
    // what the user itself holds, not the reply.
    user.Load(TJSONDocument::Parse(R"({"cards": [
        {"status": "bad", "card_id": "no id"},
        {"card_id": "A", "id": "1", "status": "2", "status": "bad", "card_id": "B", "id": "9",
         "mobile_card": "true", "mobile_card": "false"},
        "not an object", 5, null
    ]})").Root(), false);
    // Five elements give one card. The first has no "id", and the string, the number and the null
    // are passed over without an error. The second "status" of the remaining card would fail to
    // convert if it were read.
    ASSERT_EQ(user.Cards.size(), 1u);
    EXPECT_EQ(user.Cards[0]->Id(), "1");
    EXPECT_EQ(user.Cards[0]->CardId(), "A");
    EXPECT_EQ(user.Cards[0]->Status(), 2);
    EXPECT_TRUE(user.Cards[0]->MobileCard());
}

TEST(UserRecord, LoadWithoutPhotoKeepsThePhotoAndNeverClears) {
    TUser user;
    user.SetPhoto("kept");
    user.SetEmail("kept@example.com");
    const TJSONDocument reply = TJSONDocument::Parse(kFullUser);
    user.Load(reply.Root(), false);
    // The reply does hold a photo; with the flag false it is ignored rather than used to clear the
    // old one.
    EXPECT_EQ(user.Photo(), "kept");
    user.Load(TJSONDocument::Parse(R"({"user_id": "2"})").Root(), true);
    EXPECT_EQ(user.UserId(), "2");
    EXPECT_EQ(user.Email(), "ann@example.com");  // absent keys keep their values
    EXPECT_EQ(user.Name(), "Ann Example");

    // Loading the same user again appends its custom fields and cards a second time.
    user.Load(reply.Root(), false);
    // The first and third loads each added two, and the load of a bare "user_id" between them
    // added none: 2 + 0 + 2 = 4. To refresh a user without doubling its lists, load into a new
    // one.
    EXPECT_EQ(user.CampsAfegits.size(), 4u);
    EXPECT_EQ(user.Cards.size(), 4u);
}

TEST(UserRecord, LoadFailuresKeepWhatWasSetBeforeAndDropTheFailingCard) {
    struct Case { const char* name; const char* json; const char* message; std::size_t cards; };
    // Members are taken in the order of the text. In the first case "user_id" is set, "card_count"
    // throws, and the "name" after it is not reached. In the card case the first card is already
    // in the list when the second fails, and the failing one is not added, so one remains. That
    // differs from a list of users, where the user that fails to load stays.
    const Case cases[] = {
        {"count not an integer", R"({"user_id": "7", "card_count": "2.5", "name": "late"})",
         "'2.5' is not a valid integer value", 0},
        {"bad date", R"({"user_id": "7", "start_datetime": "yesterday"})",
         "'yesterday' is not a valid ISO 8601 date-time", 0},
        {"expired not a Boolean", R"({"user_id": "7", "expired": "maybe"})", "'maybe' is not a valid Boolean value", 0},
        {"card status", R"({"user_id": "7", "cards": [{"id": "1"}, {"id": "2", "status": "x"}]})",
         "'x' is not a valid integer value", 1},
        {"cards an object", R"({"user_id": "7", "cards": {"id": "1"}})", "'cards' in the reply is not a JSON array", 0},
        {"group a string", R"({"user_id": "7", "user_group_id": "5"})",
         "'user_group_id' in the reply is not a JSON object", 0},
        {"custom field a list", R"({"user_id": "7", "user_custom_fields": [{"custom_field": []}]})",
         "'custom_field' in the reply is not a JSON object", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUser user;
        const TJSONDocument reply = TJSONDocument::Parse(c.json);
        EXPECT_EQ(MessageOf([&] { user.Load(reply.Root(), true); }), c.message);
        EXPECT_EQ(user.UserId(), "7");
        EXPECT_EQ(user.Name(), "");
        EXPECT_EQ(user.Cards.size(), c.cards);
    }
    // Nulls stand for "nothing there".
    TUser user;
    // A null list or group is accepted as absent, whereas a value of another wrong type, such as a
    // string for the group, throws as in the table above.
    user.Load(TJSONDocument::Parse(R"({"cards": null, "user_group_id": null, "user_custom_fields": null})").Root(), true);
    EXPECT_TRUE(user.Cards.empty());
}

// Users of a list mostly repeat their validity dates; a repeated text must still give its own
// value, a changed one its new value, and a bad one its error every time, whatever came before.
TEST(UserRecord, DatesReadInSequenceEachGiveTheirOwnValue) {
    // A null `error` means the load must succeed. A null expiry leaves that key out of the JSON,
    // and a null expected value means that the field is not checked.
    struct Step { const char* start; const char* expiry; const char* startRead; const char* expiryRead; const char* error; };
    // Thirty fraction digits make an unusually long text; the value read keeps its milliseconds,
    // .123.
    const char* const kLongFraction = "2001-01-01T00:00:00.123456789012345678901234567890Z";
    // The order of the steps is the test, so do not sort or thin them out. Step 2 repeats step 1,
    // step 3 swaps the two texts, and step 4 changes just the offset: midnight at +01:00 is 23:00
    // UTC of the day before. Steps 5 and 6 give the same bad text twice, since a failure must not
    // be remembered as a value. Step 9 fails on its expiry, but its start was set before that and
    // is still checked.
    const Step steps[] = {
        {"2001-01-01T00:00:00.00Z", "2030-12-31T23:59:00.00Z", "2001-01-01T00:00:00.000Z", "2030-12-31T23:59:00.000Z", nullptr},
        {"2001-01-01T00:00:00.00Z", "2030-12-31T23:59:00.00Z", "2001-01-01T00:00:00.000Z", "2030-12-31T23:59:00.000Z", nullptr},
        // The other field's last text, and a changed one.
        {"2030-12-31T23:59:00.00Z", "2001-01-01T00:00:00.00Z", "2030-12-31T23:59:00.000Z", "2001-01-01T00:00:00.000Z", nullptr},
        {"2001-01-01T00:00:00.00+01:00", "2001-01-01T00:00:00.00Z", "2000-12-31T23:00:00.000Z", "2001-01-01T00:00:00.000Z", nullptr},
        {"2001-13-01T00:00:00.00Z", nullptr, nullptr, nullptr, "'2001-13-01T00:00:00.00Z' is not a valid ISO 8601 date-time"},
        {"2001-13-01T00:00:00.00Z", nullptr, nullptr, nullptr, "'2001-13-01T00:00:00.00Z' is not a valid ISO 8601 date-time"},
        {"2001-01-01T00:00:00.00+01:00", "2001-01-01T00:00:00.00Z", "2000-12-31T23:00:00.000Z", "2001-01-01T00:00:00.000Z", nullptr},
        {kLongFraction, kLongFraction, "2001-01-01T00:00:00.123Z", "2001-01-01T00:00:00.123Z", nullptr},
        {kLongFraction, "", "2001-01-01T00:00:00.123Z", nullptr, "'' is not a valid ISO 8601 date-time"},
        {"2001-01-01T00:00:00.00Z", "2030-12-31T23:59:00.00Z", "2001-01-01T00:00:00.000Z", "2030-12-31T23:59:00.000Z", nullptr},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        std::string json = std::string(R"({"start_datetime": ")") + step.start + "\"";
        if (step.expiry) json += std::string(R"(, "expiry_datetime": ")") + step.expiry + "\"";
        json += "}";
        const TJSONDocument reply = TJSONDocument::Parse(json);
        // A new user for each step means that a stale date could not come from the user itself,
        // only from something the date reading keeps between calls.
        TUser user;
        if (step.error) {
            EXPECT_EQ(MessageOf([&] { user.Load(reply.Root(), false); }), step.error);
        } else {
            user.Load(reply.Root(), false);
        }
        // The expected text may be null here, and comparing a string with a null pointer is
        // undefined.
        if (step.startRead) {
            EXPECT_EQ(DateToISO8601(user.StartDatetime()), step.startRead);
        }
        if (step.expiryRead) {
            EXPECT_EQ(DateToISO8601(user.ExpiryDatetime()), step.expiryRead);
        }
    }
}

TEST(UserRecord, NameKeepsTheFirst48Utf16UnitsWithoutSplittingACharacter) {
    const std::string sixty(60, 'n');
    const std::string grinning = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
    struct Case { const char* name; std::string given; std::string held; };
    // The limit counts UTF-16 units, not bytes or characters. After 47 letters the emoji would
    // take units 48 and 49, so it is dropped whole and 47 units remain. After 46 letters it takes
    // units 47 and 48 and just fits, giving 50 bytes in UTF-8.
    const Case cases[] = {
        {"60 ASCII", sixty, std::string(48, 'n')},
        {"exactly 48", std::string(48, 'n'), std::string(48, 'n')},
        {"pair across the cut is dropped whole", std::string(47, 'n') + grinning + "tail", std::string(47, 'n')},
        {"pair ending at the cut is kept", std::string(46, 'n') + grinning + "tail", std::string(46, 'n') + grinning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUser user;
        user.SetName(c.given);
        EXPECT_EQ(user.Name(), c.held);
    }
    // "é" is two bytes and one unit: 60 of them are cut to 48 characters, 96 bytes.
    std::string accented;
    for (int i = 0; i < 60; ++i) accented += "\xC3\xA9";
    TUser user;
    user.SetName(accented);
    EXPECT_EQ(user.Name(), accented.substr(0, 96));
    // The same rule holds for a name that comes from a reply.
    user.Load(TJSONDocument::Parse(R"({"name": ")" + sixty + "\"}").Root(), false);
    EXPECT_EQ(user.Name(), std::string(48, 'n'));
}

// Every field as a newly made user holds it.
void ExpectNew(const TUser& user) {
    // The braces make a list of string copies that lives as long as the loop. A text field added
    // to TUser has to be added here by hand, or leftovers in it would go unnoticed.
    for (const std::string& text : {user.UserId(), user.Name(), user.Email(), user.PhoneNumber(), user.PasswordExist(),
                                    user.PhotoExist(), user.Photo(), user.PinExist(), user.Status(), user.UserTitle()}) {
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(user.Disabled(), "false");
    EXPECT_TRUE(user.CampsAfegits.empty());
    EXPECT_TRUE(user.Cards.empty());
}

// A user made after others were freed on its thread reuses their buffers: it must still start as
// a new one, and hold only what it is given.
TEST(UserRecord, AUserMadeAfterOthersWereFreedStartsEmpty) {
    // Forty characters are more than the common standard libraries store inside a string object,
    // so each such text gets a heap buffer that could be reused.
    const std::string longText(40, 'x');
    const std::string photo(5000, 'p');  // above what is kept
    const TJSONDocument reply = TJSONDocument::Parse(R"({"user_id": ")" + longText + R"(", "name": ")" + longText +
        R"(", "disabled": ")" + longText + R"(", "email": ")" + longText + R"(", "phone": ")" + longText +
        R"(", "password_exists": ")" + longText + R"(", "photo_exists": ")" + longText + R"(", "photo": ")" + photo +
        R"(", "pin_exists": ")" + longText + R"(", "status": ")" + longText + R"(", "user_title": ")" + longText +
        R"(", "user_custom_fields": [{"item": "v", "custom_field": {"id": "1", "name": "n"}}],)"
        R"( "cards": [{"id": "1"}, {"id": "2"}]})");
    // The second round starts with whatever the first one left behind, including the buffers of
    // its `fresh` user.
    for (int round = 0; round < 2; ++round) {
        {
            // The inner block matters: its end frees the three filled users, so that `fresh` is
            // made after them on the same thread.
            TUsers used;
            for (int i = 0; i < 3; ++i) {
                used.user.push_back(std::make_unique<TUser>());
                used.user.back()->Load(reply.Root(), true);
                ASSERT_EQ(used.user.back()->Photo(), photo);
            }
        }
        TUser fresh;
        ExpectNew(fresh);
        // Sets just an id and one card, so that any other text or list element found afterwards
        // must be a leftover.
        fresh.Load(TJSONDocument::Parse(R"({"user_id": "7", "cards": [{"id": "3"}]})").Root(), false);
        EXPECT_EQ(fresh.UserId(), "7");
        EXPECT_EQ(fresh.Name(), "");
        ASSERT_EQ(fresh.Cards.size(), 1u);
        EXPECT_EQ(fresh.Cards[0]->Id(), "3");
        EXPECT_EQ(fresh.Cards[0]->CardId(), "");
        EXPECT_TRUE(fresh.CampsAfegits.empty());
    }
}

// Freed users that left different sets of buffers (some texts, some lists, nothing at all), freed
// and made again in mixed order: each new user still starts empty and holds exactly what it loads.
TEST(UserRecord, UsersMadeFromMixedFreedUsersHoldOnlyTheirOwnTexts) {
    // Again too long to be stored inside the string object itself, in contrast to the "short" and
    // "AC" used in one of the shapes.
    const std::string longText(30, 'l');
    const auto reply = [](const std::string& members) {
        return TJSONDocument::Parse("{" + members + "}");
    };
    // Each shape fills a different part of the user, and the last fills nothing, so freed users
    // leave unlike sets of buffers behind.
    const TJSONDocument shapes[] = {
        reply(R"("name": ")" + longText + R"(")"),
        reply(R"("email": ")" + longText + R"(", "user_title": ")" + longText + R"(")"),
        reply(R"("disabled": ")" + longText + R"(", "cards": [{"id": "1"}])"),
        reply(R"("user_id": "short", "status": "AC")"),
        reply(R"("user_custom_fields": [{"item": "v", "custom_field": {"id": "1", "name": "n"}}])"),
        reply(R"("phone": ")" + longText + R"(", "pin_exists": ")" + longText + R"(", "user_custom_fields": [],)"
              R"( "cards": [{"id": "2"}, {"id": "3"}])"),
        reply(""),
    };
    // Loads a short email over what may be a reused long buffer, so the old tail must not show.
    const TJSONDocument probe = reply(R"("user_id": "7", "email": "e@x", "cards": [{"id": "9"}])");
    std::vector<std::unique_ptr<TUser>> alive;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 60; ++i) {
            alive.push_back(std::make_unique<TUser>());
            ExpectNew(*alive.back());
            // Cycles through the seven shapes: user 0 gets the first, user 7 the first again.
            alive.back()->Load(shapes[static_cast<std::size_t>(i) % std::size(shapes)].Root(), false);
            // Frees one user after every fourth one made, 15 of the 60 in a round. The index i % 7
            // must stay inside the list. The tightest case is i = 3 in the first round, with four
            // users and index 3.
            if (i % 4 == 3) alive.erase(alive.begin() + i % 7);  // freed between makes
        }
        // Each of these users is freed at the end of its pass, so the next one is made straight
        // after a free.
        for (int i = 0; i < 20; ++i) {
            TUser user;
            ExpectNew(user);
            user.Load(probe.Root(), false);
            EXPECT_EQ(user.UserId(), "7");
            EXPECT_EQ(user.Email(), "e@x");
            EXPECT_EQ(user.Name(), "");
            ASSERT_EQ(user.Cards.size(), 1u);
            EXPECT_EQ(user.Cards[0]->Id(), "9");
        }
        // Frees the users at the back and carries the rest into the next round, which mixes older
        // and newer ones. The list goes from 45 to 15, then from 60 to 20, then from 65 to 21.
        alive.resize(alive.size() / 3);
    }
}

// Users freed on another thread than the one that made them, and made again there.
TEST(UserRecord, UsersCrossThreads) {
    const TJSONDocument reply = TJSONDocument::Parse(kFullUser);
    // Held by pointer so that the other thread can free the whole collection with reset().
    auto users = std::make_unique<TUsers>();
    for (int i = 0; i < 50; ++i) {
        users->user.push_back(std::make_unique<TUser>());
        users->user.back()->Load(reply.Root(), true);
    }
    // Capturing by reference is sound because join() follows at once: the locals outlive the
    // thread, and this thread touches nothing while the other one runs.
    std::thread([&users, &reply] {
        users.reset();
        TUser again;
        EXPECT_EQ(again.Name(), "");
        again.Load(reply.Root(), false);
        EXPECT_EQ(again.Name(), "Ann Example");
        // The freed users all held a photo, and this load leaves the photo out, so any text here
        // would be one of theirs.
        EXPECT_EQ(again.Photo(), "");
        EXPECT_EQ(again.CampsAfegits.size(), 2u);
    }).join();
    // Made on the first thread after the other one has ended, so whatever that thread kept for
    // itself must not be needed here.
    TUser here;
    here.Load(reply.Root(), false);
    EXPECT_EQ(here.Email(), "ann@example.com");
}

TEST(UserCollection, FindGivesTheFirstPositionOrMinusOne) {
    TUsers users;
    // The id "10" is there twice on purpose: Find must give position 0, not 2.
    for (const char* id : {"10", "20", "10"}) {
        users.user.push_back(std::make_unique<TUser>());
        users.user.back()->SetUserId(id);
    }
    EXPECT_EQ(users.Find("10"), 0);
    EXPECT_EQ(users.Find("20"), 1);
    EXPECT_EQ(users.Find("30"), -1);
    // "1" is the beginning of "10", so this shows that whole ids are compared.
    EXPECT_EQ(users.Find("1"), -1);
    EXPECT_EQ(TUsers().Find(""), -1);
}

}  // namespace

// A list freed in order hands the next list made on its thread the same records and text buffers
// in the same order: read one after another, every list lies in memory as the first did.
TEST(UserRecord, AListMadeAfterAnotherTakesItsMemoryInTheSameOrder) {
    const TJSONDocument reply = TJSONDocument::Parse(R"({"name": ")" + std::string(40, 'n') + R"("})");
    const auto layout = [&] {
        TUsers users;
        for (int i = 0; i < 64; ++i) {
            users.user.push_back(std::make_unique<TUser>());
            users.user.back()->Load(reply.Root(), false);
        }
        std::vector<const void*> addresses;
        for (const auto& user : users.user) {
            addresses.push_back(user.get());
            addresses.push_back(user->Name().data());
        }
        return addresses;  // the list is freed here, first user first
    };
    // A thread of its own: it starts with nothing kept.
    std::thread([&] {
        const std::vector<const void*> first = layout();
        for (int list = 1; list < 4; ++list) EXPECT_EQ(layout(), first) << "list " << list;
    }).join();
}

#if defined(__SANITIZE_ADDRESS__)
#define ORMEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORMEL_TEST_ASAN 1
#endif
#endif
#ifdef ORMEL_TEST_ASAN
// The memory a freed user leaves for the next ones is poisoned meanwhile: a use after free is
// still caught, pool or not.
TEST(UserRecordDeathTest, AUseAfterFreeIsCaughtThoughTheMemoryIsKept) {
    const TJSONDocument reply = TJSONDocument::Parse(R"({"name": ")" + std::string(40, 'n') + R"("})");
    const auto useAfterFree = [&](bool text) {
        auto* user = new TUser;
        user->Load(reply.Root(), false);
        const char* name = user->Name().data();
        delete user;
        volatile char c = text ? name[0] : *reinterpret_cast<const volatile char*>(user);
        (void)c;
    };
    EXPECT_DEATH(useAfterFree(false), "use-after-poison");
    EXPECT_DEATH(useAfterFree(true), "use-after-poison");
}
#endif
