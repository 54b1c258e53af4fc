// The WebSocket module's one exported entry point (see WebSocketModule.h). Everything else in
// the module is hidden.

#include "platform/websocket/WebSocketModule.h"

#include <exception>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) TWebSocketConnection* ormel_make_websocket_connection(
    TWebSocketEvents* events, TWebSocketLookup lookup, std::string* error) noexcept {
    try {
        return MakeWebSocketConnection(*events, lookup).release();
    } catch (const std::exception& e) {
        try {
            *error = e.what();
        } catch (...) {
            // no memory for the message either: the caller reports the failure bare
        }
    } catch (...) {
        error->clear();
    }
    return nullptr;
}

// The entry's type is the one the loader casts to.
static_assert(std::is_same_v<decltype(&ormel_make_websocket_connection), TWebSocketEntry>);
