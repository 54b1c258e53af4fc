#pragma once
// A BioStar 2 client logged in (session "S1") to a stand-in server on loopback, and helpers to
// answer its calls. Shared by the group/card and the user tests.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bs2_api/TDM_BS2API.h"
#include "platform/base/Exception.h"
#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/support/MessageOf.h"

inline const char* const kOkStatus = R"("Response": {"code": "0", "message": "Success"})";

// A 200 reply whose body is `members` followed by an ok "Response" member.
inline TCannedReply OkReply(const std::string& members) {
    return TCannedReply{200, {}, "{" + members + (members.empty() ? "" : ", ") + kOkStatus + "}", {}};
}

inline TCannedReply Refusal(const std::string& code = "1", const std::string& message = "Refused") {
    return TCannedReply{200, {}, R"({"Response": {"code": ")" + code + R"(", "message": ")" + message + R"("}})", {}};
}

class LoggedInClient : public ::testing::Test {
protected:
    LoggedInClient() {
        std::string body = "{";  // appended: "{" + temporary trips GCC 12's -Wrestrict at -O3
        body += kOkStatus;
        body += "}";
        server.Reply("POST", "/api/login", TCannedReply{200, {{"bs-session-id", "S1"}}, body, {}});
        api.Login(response, server.BaseURL(), "admin", "secret");
        server.ClearRequests();
    }

    // The one request the call sent; fails the test when it sent none or several.
    TRecordedRequest OnlyRequest() {
        const auto sent = server.Requests();
        EXPECT_EQ(sent.size(), 1u);
        return sent.empty() ? TRecordedRequest{} : sent.back();
    }

    TBS2TestServer server;
    TDM_BS2API api;
    TResponse response;
};
