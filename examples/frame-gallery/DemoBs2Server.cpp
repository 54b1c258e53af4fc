// frame-gallery-demo-server: a stand-in BioStar 2 server on 127.0.0.1 that accepts every login,
// so the gallery can show the confirmed connection panel without a real server. Prints the
// port it listens on, then serves until it is killed.

#include "tests/fixtures/bs2_server/TestServer.h"

#include <chrono>
#include <iostream>
#include <thread>

int main() {
    TBS2TestServer server(TServerScheme::Http);
    server.SetHandler([](const TRecordedRequest& request, TCannedReply& reply) {
        if (request.target != "/api/login") return false;
        reply = {200, {{"bs-session-id", "demo"}}, R"({"Response":{"code":"0","message":"OK"}})", {}};
        return true;
    });
    std::cout << server.Port() << std::endl;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
