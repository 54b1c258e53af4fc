/*
 * Drives a TRESTRequest against a local test server and checks both the request the server
 * recorded and the reply the response object holds. Client, response and request are members
 * shared through a test, so method, headers, body, hook and last reply carry over from one Execute
 * to the next until they are changed. A canned reply is registered for a method and target before
 * the call, and the recorded request is read back after it.
 */
#include "bs2_api/RESTComponents.h"

#include <gtest/gtest.h>

#include "platform/base/Exception.h"
#include "tests/fixtures/bs2_server/TestServer.h"

namespace {

class RESTComponentsTest : public ::testing::Test {
protected:
    // The query is already part of BaseURL here, so a request that adds nothing must arrive with
    // the target "/api/items?a=1".
    RESTComponentsTest() { client.BaseURL = server.BaseURL() + "items?a=1"; }

    TBS2TestServer server;
    TRESTClient client;
    TRESTResponse response;
    // Declared last because it is built from client and response: they must exist before it and
    // outlive it.
    TRESTRequest request{client, response};
};

TEST_F(RESTComponentsTest, MethodsAndBodiesOfTheRequestPattern) {
    struct Case {
        TRESTRequestMethod method;
        const char* name;
        std::optional<std::string> body;
        std::optional<std::string> sent;  // body on the wire; nullopt: none at all
    };
    const Case cases[] = {
        {TRESTRequestMethod::rmGET, "GET", std::nullopt, std::nullopt},
        {TRESTRequestMethod::rmDELETE, "DELETE", std::nullopt, std::nullopt},
        {TRESTRequestMethod::rmPUT, "PUT", std::nullopt, std::nullopt},
        {TRESTRequestMethod::rmPOST, "POST", std::nullopt, std::string()},  // an empty body
        {TRESTRequestMethod::rmPOST, "POST", std::string("{\"a\": 1}"), std::string("{\"a\": 1}")},
        {TRESTRequestMethod::rmPUT, "PUT", std::string("{\"User\": {}}"), std::string("{\"User\": {}}")},
        {TRESTRequestMethod::rmDELETE, "DELETE", std::string("{\"ids\": [1]}"), std::string("{\"ids\": [1]}")},
    };
    // Just the GET row gets a canned reply; the checks below look at what was sent, not at what
    // came back.
    server.Reply("GET", "/api/items?a=1", {200, {}, "{}", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.body.value_or("(no body)"));
        server.ClearRequests();
        // One request object serves the whole table, so what the row before added is dropped
        // first. The session header goes with it and has to be added again.
        request.ClearParams();
        request.AddHeader("bs-session-id", "S1");
        request.Method = c.method;
        if (c.body) request.SetBody(*c.body);
        request.Execute();
        const TRecordedRequest sent = server.LastRequest();
        EXPECT_EQ(sent.method, c.name);
        EXPECT_EQ(sent.target, "/api/items?a=1");
        EXPECT_EQ(sent.Header("bs-session-id"), "S1");
        EXPECT_EQ(sent.Header("Accept-Charset"), "utf-8, *;q=0.8");
        // Content-Length follows what is on the wire, while Content-Type below follows the body
        // given. They differ for the POST without a body, which sends a length of zero and no
        // type.
        EXPECT_EQ(sent.HasHeader("Content-Length"), c.sent.has_value());
        EXPECT_EQ(sent.body, c.sent.value_or(""));
        EXPECT_EQ(sent.HasHeader("Content-Type"), c.body.has_value());
        if (c.body) {
            EXPECT_EQ(sent.Header("Content-Type"), "application/json");
        }
    }
}

TEST_F(RESTComponentsTest, ClearParamsDropsHeadersAndBody) {
    request.AddHeader("bs-session-id", "S1");
    request.SetBody("{\"password\": \"x\"}");
    request.ClearParams();
    // The table above shows that a PUT sends a body when it holds one and none otherwise, so an
    // empty body here means ClearParams removed it.
    request.Method = TRESTRequestMethod::rmPUT;
    request.Execute();
    const TRecordedRequest sent = server.LastRequest();
    EXPECT_FALSE(sent.HasHeader("bs-session-id"));
    EXPECT_TRUE(sent.body.empty());
}

TEST_F(RESTComponentsTest, ProtocolErrorHookSeesEveryStatusFrom300WithTheContent) {
    std::vector<long> seen;
    std::string content;
    // The hook runs inside Execute, when the response already holds the status and content of the
    // failing reply.
    request.OnHTTPProtocolError = [&](TRESTRequest& sender) {
        seen.push_back(sender.Response().StatusCode());
        content = sender.Response().Content();
    };
    request.Method = TRESTRequestMethod::rmGET;
    // 299 and 300 sit on either side of the limit from which the hook is called.
    for (const int status : {200, 204, 299, 300, 302, 400, 401, 404, 500}) {
        server.Reply("GET", "/api/items?a=1", {status, {}, "body " + std::to_string(status), {}});
        request.Execute();
        EXPECT_EQ(response.StatusCode(), status);
    }
    EXPECT_EQ(seen, (std::vector<long>{300, 302, 400, 401, 404, 500}));
    EXPECT_EQ(content, "body 500");

    // The canned reply still has status 500, so the hook runs again, and what it throws must leave
    // Execute.
    request.OnHTTPProtocolError = [](TRESTRequest&) { throw Exception("refused"); };
    EXPECT_THROW(request.Execute(), Exception);
}

TEST_F(RESTComponentsTest, ReplyJsonIsParsedOncePerReply) {
    server.Reply("GET", "/api/items?a=1", {200, {}, R"({"n": 1})", {}});
    request.Method = TRESTRequestMethod::rmGET;
    request.Execute();
    const TJSONValue& first = response.JSONObject();
    // Equal addresses show that both accessors hand out one parsed tree; parsing again would build
    // another.
    EXPECT_EQ(&response.JSONValue(), &first);
    EXPECT_EQ(first.Find("n")->Text(), "1");

    // A transport failure leaves the held reply as it was.
    client.BaseURL = "http://127.0.0.1:1/api/";
    EXPECT_THROW(request.Execute(), Exception);
    EXPECT_EQ(response.JSONObject().Find("n")->Text(), "1");

    client.BaseURL = server.BaseURL() + "items?a=1";
    server.Reply("GET", "/api/items?a=1", {200, {}, "[1, 2]", {}});
    request.Execute();
    EXPECT_TRUE(response.JSONValue().IsArray());
    // An array is a valid JSONValue, but JSONObject demands an object at the root and throws.
    EXPECT_THROW(response.JSONObject(), Exception);
}

}  // namespace
