/*
 * Checks how the client's card calls build their requests and what they make of the replies,
 * against a local test server. The fixture logs in and empties the request log; a test then
 * installs canned replies, or the paging handler from ServeCards, makes the call, and compares the
 * response, the output arguments and the logged requests. One server, client and response serve a
 * whole test, so loops that compare offsets clear the log before each case, or the requests of
 * earlier cases would be counted too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <string>
#include <vector>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using CardCalls = LoggedInClient;

// "offset" of a recorded "/api/cards?offset=N&limit=M" request.
int OffsetOf(const TRecordedRequest& request) {
    // Anchored at position 0, so a target that merely contains the prefix further on also gives
    // -1.
    const std::string prefix = "/api/cards?offset=";
    if (request.target.rfind(prefix, 0) != 0) return -1;
    // std::stoi stops at the first character that is no digit, so "200&limit=200" gives 200
    // without cutting off the limit first.
    return std::stoi(request.target.substr(prefix.size()));
}

// Serves a card list of `count` cards numbered "100000" + i, pages as asked; `total` is what
// each page claims.
void ServeCards(TBS2TestServer& server, int count, long long total) {
    // count and total are captured by value because the handler runs after this function has
    // returned. Returning false leaves a request that is no card page unanswered by this handler.
    server.SetHandler([count, total](const TRecordedRequest& request, TCannedReply& reply) {
        const int offset = OffsetOf(request);
        if (offset < 0) return false;
        const std::size_t limitAt = request.target.find("&limit=");
        // 7 is the length of "&limit=", so the number starts right behind it.
        const int limit = std::stoi(request.target.substr(limitAt + 7));
        std::string rows;
        // With 450 cards, offset 400 and limit 200 this writes rows 400 to 449. An offset at or
        // past count writes none, yet the page still claims the full total.
        for (int i = offset; i < count && i < offset + limit; ++i) {
            if (!rows.empty()) rows += ",";
            rows += R"({"id": ")" + std::to_string(i) + R"(", "card_id": "100000)" + std::to_string(i) + R"("})";
        }
        reply = OkReply(R"("CardCollection": {"total": ")" + std::to_string(total) + R"(", "rows": [)" + rows + "]}");
        return true;
    });
}

std::vector<int> Offsets(const TBS2TestServer& server) {
    std::vector<int> offsets;
    // A request for anything but a card page shows up as -1, so a stray call makes the comparison
    // of offsets fail.
    for (const TRecordedRequest& request : server.Requests()) offsets.push_back(OffsetOf(request));
    return offsets;
}

TEST_F(CardCalls, CardPageSendsOffsetAndLimitAndReadsTheTotal) {
    struct Case { const char* name; std::string members; std::int32_t total; };
    // The first total found wins: "12" is kept over the later "99". A collection without one does
    // not end the search, so the second collection's 3 is still read. When no collection has a
    // total, the result is 0.
    const Case cases[] = {
        {"total as a string", R"("CardCollection": {"rows": [], "total": "12", "total": "99"})", 12},
        {"total as a number", R"("CardCollection": {"total": 450})", 450},
        {"second collection", R"("CardCollection": {"rows": []}, "CardCollection": {"total": 3})", 3},
        {"no collection", R"("Cards": {"total": 5})", 0},
        {"collection without total", R"("CardCollection": {"rows": []})", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("GET", "/api/cards?offset=400&limit=200", OkReply(c.members));
        // A value no case expects, so the cases ending in 0 prove that the call itself resets the
        // argument.
        std::int32_t total = -7;
        api.getCards(response, total, 400, 200);
        EXPECT_EQ(total, c.total);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(server.LastRequest().method, "GET");
        EXPECT_EQ(server.LastRequest().body, "");
        EXPECT_EQ(server.LastRequest().Header("bs-session-id"), "S1");
    }
}

TEST_F(CardCalls, CardPageFailures) {
    std::int32_t total = -7;
    server.Reply("GET", "/api/cards?offset=0&limit=10", OkReply(R"("CardCollection": {"total": "many"})"));
    EXPECT_EQ(MessageOf([&] { api.getCards(response, total, 0, 10); }), "'many' is not a valid integer value");
    // Set again because the failed conversion above may have changed it; the last check needs a
    // known value from before the call.
    total = -7;
    server.Reply("GET", "/api/cards?offset=0&limit=10", {404, {}, "", {}});
    EXPECT_EQ(MessageOf([&] { api.getCards(response, total, 0, 10); }), "HTTPProtocolError:404");
    EXPECT_EQ(total, -7);  // failed before a reply object was read
}

TEST_F(CardCalls, LookupPagesBy200UntilTheTotalWhenNothingMatches) {
    struct Case { int cards; std::vector<int> offsets; };
    // The next page is asked for only while its offset is below the total. 450 cards need offsets
    // 0, 200 and 400, as 600 is past the end; 200 cards need one page, as offset 200 is not below
    // 200; 401 cards need a third page for a single row. An empty list still costs one request,
    // because the total is only known from the first reply.
    const Case cases[] = {{450, {0, 200, 400}}, {200, {0}}, {0, {0}}, {401, {0, 200, 400}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cards);
        server.ClearRequests();
        ServeCards(server, c.cards, c.cards);
        TCard card;
        const TJSONObject& found = api.getCard(response, card, "no such card");
        EXPECT_FALSE(response.ok);
        EXPECT_TRUE(found.IsObject());
        EXPECT_EQ(found.Count(), 0u);
        EXPECT_EQ(Offsets(server), c.offsets);
        for (const TRecordedRequest& request : server.Requests()) {
            EXPECT_NE(request.target.find("&limit=200"), std::string::npos) << request.target;
        }
    }
}

TEST_F(CardCalls, LookupStopsAtTheFirstMatch) {
    ServeCards(server, 450, 450);
    struct Case { const char* number; std::vector<int> offsets; const char* id; };
    // Cards 5, 250 and 449 lie on the first, second and third page. Card 5 is found after one
    // request although the total of 450 would allow two more.
    const Case cases[] = {{"1000005", {0}, "5"}, {"100000250", {0, 200}, "250"}, {"100000449", {0, 200, 400}, "449"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        server.ClearRequests();
        TCard card;
        const TJSONObject& found = api.getCard(response, card, c.number);
        EXPECT_TRUE(response.ok);
        EXPECT_EQ(Offsets(server), c.offsets);
        EXPECT_EQ(card.Id(), c.id);
        EXPECT_EQ(card.CardId(), c.number);
        EXPECT_EQ(found.Find("id")->Text(), c.id);  // the matching row of the reply
    }
}

TEST_F(CardCalls, LookupReadsTheMatchingRowAndWhatStoodBeforeCardIdInOtherRows) {
    // Rows are read member by member into the same card until card_id differs. The first row
    // therefore leaves "D-other" and status 9 behind, and its user_id is skipped. The second row
    // matches and replaces the status with 1, but has no display_card_id, so "D-other" stays. The
    // search ends there, before the third row could overwrite it.
    server.Reply("GET", "/api/cards?offset=0&limit=200", OkReply(R"("CardCollection": {"total": "3", "rows": [)"
        R"({"display_card_id": "D-other", "status": 9, "card_id": "111", "user_id": {"user_id": "after the mismatch"}},)"
        R"({"id": "42", "card_id": "222", "status": "1", "is_blocked": "True", "is_assigned": 0, "mobile_card": "1",)"
        R"(  "user_id": {"name": "Ann", "other": "x"}, "unknown": {"deep": [1]}},)"
        R"({"card_id": "222", "display_card_id": "second match, never read"}]})"));
    TCard card;
    const TJSONObject& found = api.getCard(response, card, "222");
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(card.Id(), "42");
    EXPECT_EQ(card.CardId(), "222");
    EXPECT_EQ(card.DisplayCardId(), "D-other");  // from the first row, before its card_id
    EXPECT_EQ(card.Status(), 1);
    EXPECT_TRUE(card.IsBlocked());               // "True" read as a Boolean
    EXPECT_FALSE(card.IsAssigned());
    EXPECT_TRUE(card.MobileCard());
    EXPECT_EQ(card.UserId(), "");                // not read past the first row's mismatch
    EXPECT_EQ(card.UserName(), "Ann");
    EXPECT_EQ(found.Find("id")->Text(), "42");
}

TEST_F(CardCalls, LookupEndsOnRefusalsBadRowsAndRunawayTotals) {
    TCard card;
    // A refusing page: empty object, ok false, no further page.
    server.Reply("GET", "/api/cards?offset=0&limit=200", Refusal("3", "No rights"));
    EXPECT_EQ(api.getCard(response, card, "1").Count(), 0u);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "3");

    // "rows" not an array ends that collection's walk; paging goes on by the total.
    server.ClearRequests();
    // The total of 1 lies below the next offset, 200, so the search ends after this single
    // request.
    server.Reply("GET", "/api/cards?offset=0&limit=200", OkReply(R"("CardCollection": {"rows": {"card_id": "1"}, "total": 1})"));
    EXPECT_EQ(api.getCard(response, card, "1").Count(), 0u);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(server.Requests().size(), 1u);

    // A matching row with a flag that is no Boolean fails the call.
    server.Reply("GET", "/api/cards?offset=0&limit=200",
                 OkReply(R"("CardCollection": {"total": 1, "rows": [{"card_id": "1", "is_blocked": "yes"}]})"));
    EXPECT_EQ(MessageOf([&] { api.getCard(response, card, "1"); }), "'yes' is not a valid Boolean value");

    // A total far beyond the rows the server has: the first page without rows ends the search,
    // and the page arithmetic does not overflow near the 32-bit limit.
    server.ClearRequests();
    // The handler has to answer ahead of the canned reply set above for offset 0, whose total of 1
    // would end the search after one page. Here offset 0 brings 200 rows, offset 200 the last 50,
    // and offset 400 none, which stops the search.
    ServeCards(server, 250, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(api.getCard(response, card, "no such card").Count(), 0u);
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(Offsets(server), (std::vector<int>{0, 200, 400}));
}

TEST_F(CardCalls, NewCardBodySendsTheNumberTwiceAndIdDelFalse) {
    server.Reply("POST", "/api/cards", OkReply(R"("CardCollection": {"total": "1", "rows": [{"id": "31"}]})"));
    api.postCard(response, 1, 255, "12\"34", "0");
    const TRecordedRequest sent = OnlyRequest();
    // Compared as text, so member order and spacing count as well. The integers 1 and 255 go out
    // as quoted strings, idDel as a bare false, and the quote inside the card number is escaped in
    // both places.
    EXPECT_EQ(sent.body,
              R"({"CardCollection": {"rows": [{"card_type": {"id":"1","type":"255"},"card_id":"12\"34",)"
              R"("display_card_id":"12\"34","idDel":false,"wiegand_format_id": {"id":"0"}}]}})");
    EXPECT_EQ(sent.Header("Content-Type"), "application/json");
    EXPECT_TRUE(response.ok);
}

TEST_F(CardCalls, NewCardWithIdReadsTheFirstRowWhenTheTotalIsPositive) {
    struct Case { const char* name; TCannedReply reply; bool ok; const char* newId; const char* error; };
    // A null error means the call must return normally. "total 0" carries a success code and even
    // a row, yet ok is expected false: the total decides whether a card was created. A positive
    // total without a first row is an exception, not a plain refusal.
    const Case cases[] = {
        {"created", OkReply(R"("CardCollection": {"total": "2", "rows": [{"id": "31"}, {"id": "32"}]})"), true, "31", nullptr},
        {"total 0", OkReply(R"("CardCollection": {"total": 0, "rows": [{"id": "31"}]})"), false, "", nullptr},
        {"no collection", OkReply(R"("Other": {})"), false, "", nullptr},
        {"refused", Refusal(), false, "", nullptr},
        {"positive total, no rows", OkReply(R"("CardCollection": {"total": 1})"), false, "",
         "The reply to the new card holds no 'CardCollection.rows[0].id'"},
        {"positive total, empty rows", OkReply(R"("CardCollection": {"total": 1, "rows": []})"), false, "",
         "The reply to the new card holds no 'CardCollection.rows[0].id'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Reply("POST", "/api/cards", c.reply);
        // Starts filled so that the cases expecting "" prove the call clears an old id when no
        // card was created.
        std::string newId = "stale";
        std::string text;
        const std::string message = MessageOf([&] { text = api.postCard(response, newId, 1, 1, "5", "0"); });
        // After an exception text was never assigned, so the checks below apply only to calls that
        // returned.
        if (c.error) {
            EXPECT_EQ(message, c.error);
            continue;
        }
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(newId, c.newId);
        // The reply as compact JSON text, whatever the outcome.
        EXPECT_EQ(text, TJSONDocument::Parse(c.reply.body).Root().ToJSON());
    }
}

}  // namespace
