// Wiegand card formats: walked before the status is read.

#include <gtest/gtest.h>

#include <string>

#include "tests/bs2_api/groups/LoggedInClient.h"

namespace {

using WiegandCalls = LoggedInClient;

const char* const kFormats = "/api/cards/wiegand_formats";

TEST_F(WiegandCalls, EveryFormatOfEveryCollection) {
    // Three formats come from two collections. The second collection holds "rows" twice: the first
    // is an object and is passed over, and the array after it is still read. This differs from the
    // door list, where a "rows" of the wrong kind ends its collection.
    server.Reply("GET", kFormats, OkReply(
        R"("WiegandFormatCollection": {"rows": [{"id": "0", "name": "26 bit SIA Standard-H10301", "description": "d", "length": "26"},)"
        R"( {"id": 1, "name": "No length"}]},)"
        R"( "WiegandFormatCollection": {"rows": {"id": "x"}, "rows": [{"length": 37}]})"));
    TWiegandFormats formats;
    api.getWiegandFormats(response, formats);
    const TRecordedRequest sent = OnlyRequest();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.body, "");
    EXPECT_EQ(sent.Header("bs-session-id"), "S1");
    EXPECT_TRUE(response.ok);
    ASSERT_EQ(formats.wiegandFormat.size(), 3u);
    EXPECT_EQ(formats.wiegandFormat[0]->Name(), "26 bit SIA Standard-H10301");
    EXPECT_EQ(formats.wiegandFormat[0]->Description(), "d");
    // The length arrives here as the text "26" and in the last format as the number 37; both forms
    // convert to an integer.
    EXPECT_EQ(formats.wiegandFormat[0]->Length(), 26);
    EXPECT_EQ(formats.wiegandFormat[1]->Id(), "1");
    EXPECT_EQ(formats.wiegandFormat[1]->Length(), 0);  // no "length"
    EXPECT_EQ(formats.wiegandFormat[2]->Id(), "");
    EXPECT_EQ(formats.wiegandFormat[2]->Length(), 37);
}

TEST_F(WiegandCalls, FailingFormatRaisesBeforeTheStatusIsRead) {
    server.Reply("GET", kFormats, OkReply(R"("WiegandFormatCollection": {"rows": [{"id": "0"}, {"id": "1", "length": "long"}]})"));
    TWiegandFormats formats;
    // A marker put in before the call. Finding it unchanged afterwards shows that the exception
    // left the call before the reply's status was copied into the response.
    response.code = "earlier";
    EXPECT_EQ(MessageOf([&] { api.getWiegandFormats(response, formats); }), "'long' is not a valid integer value");
    // Both formats are listed because each is added before it is filled, so a caller that catches
    // the error must expect an incomplete last entry.
    ASSERT_EQ(formats.wiegandFormat.size(), 2u);
    EXPECT_EQ(formats.wiegandFormat[1]->Id(), "1");  // partly filled, still listed
    EXPECT_EQ(response.code, "earlier");
}

TEST_F(WiegandCalls, RefusalAddsNothingAndReportsTheCode) {
    server.Reply("GET", kFormats, Refusal("3", "Denied"));
    TWiegandFormats formats;
    api.getWiegandFormats(response, formats);
    EXPECT_TRUE(formats.wiegandFormat.empty());
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.code, "3");
    EXPECT_EQ(response.message, "Denied");
}

}  // namespace
