// frame-gallery-demo-server: a stand-in BioStar 2 server on 127.0.0.1 that accepts every login,
// and lists a few user groups, so the gallery can show the confirmed connection panel and the
// user-group pickers without a real server. Prints the port it listens on, then serves until it
// is killed.

#include "tests/fixtures/bs2_server/TestServer.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace {
// A small group tree for the user-group pickers: top groups name themselves as their parent.
const char* const kUserGroups = R"({"UserGroupCollection":{"total":"5","rows":[)"
    R"({"id":"1","name":"All Users","depth":0},)"
    R"({"id":"1001","name":"Staff","depth":1,"parent_id":{"id":"1","name":"All Users"}},)"
    R"({"id":"1002","name":"Night shift","depth":2,"parent_id":{"id":"1001","name":"Staff"}},)"
    R"({"id":"1003","name":"Contractors","depth":1,"parent_id":{"id":"1","name":"All Users"}},)"
    R"({"id":"1004","name":"Visitors","depth":1,"parent_id":{"id":"1","name":"All Users"}}]},)"
    R"("Response":{"code":"0","message":"Success"}})";
}  // namespace

int main() {
    TBS2TestServer server(TServerScheme::Http);
    server.SetHandler([](const TRecordedRequest& request, TCannedReply& reply) {
        if (request.target == "/api/login") {
            reply = {200, {{"bs-session-id", "demo"}}, R"({"Response":{"code":"0","message":"OK"}})", {}};
            return true;
        }
        if (request.method == "GET" && request.target == "/api/user_groups") {
            reply = {200, {}, kUserGroups, {}};
            return true;
        }
        return false;
    });
    std::cout << server.Port() << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
