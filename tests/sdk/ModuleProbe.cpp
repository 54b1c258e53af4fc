// sdk_module_probe: built by check_sdk.sh against the installed SDK, outside this tree. Each
// run-time module must load in such a host: the JSON reader parses a text, and the WebSocket
// module, loaded by the first Connect, gets as far as a refused connection on loopback.
// Exit status 0 when both loaded, 1 otherwise (the reason printed).

#include "platform/base/Exception.h"
#include "platform/json/Json.h"
#include "platform/websocket/WebSocketClient.h"

#include <cstdio>
#include <string>

int main() {
    try {
        const TJSONDocument document = TJSONDocument::Parse(R"({"probe":[1,2,3]})");
        (void)document.Root();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "JSON reader: %s\n", e.what());
        return 1;
    }

    TWebSocketClient client;
    client.SetURL("ws://127.0.0.1:1/");  // nothing listens on port 1: the connection is refused
    try {
        client.Connect();
        std::fprintf(stderr, "WebSocket: something accepted a connection on 127.0.0.1:1\n");
        return 1;
    } catch (const std::exception& e) {
        const std::string why = e.what();
        if (why.find("can't be loaded") != std::string::npos || why.find("can't be started") != std::string::npos) {
            std::fprintf(stderr, "WebSocket: %s\n", why.c_str());
            return 1;
        }
    }
    std::puts("modules: the JSON reader and the WebSocket connection both loaded");
    return 0;
}
