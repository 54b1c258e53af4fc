// The client's side of the WebSocket module: the first call opens it (it stays loaded until the
// process ends), each call makes one connection through its entry point.

#include "platform/websocket/WebSocketModule.h"

#include "platform/base/Exception.h"
#include "platform/base/RuntimeModule.h"

std::unique_ptr<TWebSocketConnection> OpenWebSocketConnection(TWebSocketEvents& events, TWebSocketLookup lookup) {
    std::string failure;
    const auto entry = reinterpret_cast<TWebSocketEntry>(OpenModuleEntry(kWebSocketModule, kWebSocketEntry, failure));
    if (entry == nullptr) throw Exception("The WebSocket client can't be loaded: " + failure);
    std::string error;
    std::unique_ptr<TWebSocketConnection> connection(entry(&events, lookup, &error));
    if (!connection)
        throw Exception("The WebSocket client can't be started: " + (error.empty() ? std::string("out of memory") : error));
    return connection;
}
