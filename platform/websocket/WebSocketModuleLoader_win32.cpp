// On Windows the client links the connection machinery: no module to open.

#include "platform/websocket/WebSocketModule.h"

std::unique_ptr<TWebSocketConnection> OpenWebSocketConnection(TWebSocketEvents& events, TWebSocketLookup lookup) {
    return MakeWebSocketConnection(events, lookup);
}
