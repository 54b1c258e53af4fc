// websocket_echo_server: a wss test server on 127.0.0.1 that sends every text message back.
// Prints "<URL> <CA file>" on one line, then serves until its standard input closes.

#include <iostream>
#include <string>

#include "tests/fixtures/bs2_server/TestServer.h"
#include "tests/fixtures/ws_server/WSTestServer.h"

int main() {
    TWSTestServer server(TServerScheme::Https);
    server.OnText([&server](int, const std::string& text) { server.SendText(text); });
    std::cout << server.URL() << ' ' << TBS2TestServer::CAFile() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    return 0;
}
