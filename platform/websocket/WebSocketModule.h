#pragma once
// The WebSocket module (off Windows): the connection machinery of WebSocketConnection.h built
// as libormel-websocket.so, which links OpenSSL; the client opens it at its first Connect, so a
// program that never opens a stream maps neither. It exports one entry point
// (WebSocketModule_posix.cpp). Both sides are built from this tree by the same compiler, so the
// entry passes the layer's own types. On Windows the client links the machinery instead.

#include <memory>
#include <string>

#include "platform/websocket/WebSocketConnection.h"

// The module's file name, found through the program's run path (the build tree's library folder,
// or the private library folder beside the installed program's bin folder).
inline constexpr const char kWebSocketModule[] = "libormel-websocket.so";
inline constexpr const char kWebSocketEntry[] = "ormel_make_websocket_connection";

// A new connection reporting to `events` and resolving with `lookup` (the caller deletes it), or
// null with `*error` set. Never throws: no exception crosses the module boundary.
using TWebSocketEntry = TWebSocketConnection* (*)(TWebSocketEvents* events, TWebSocketLookup lookup,
                                                  std::string* error) noexcept;

// The client's side: the connection made by the module, opening it on the first call. Raises
// Exception with the loader's reason when the module can't be used.
std::unique_ptr<TWebSocketConnection> OpenWebSocketConnection(TWebSocketEvents& events, TWebSocketLookup lookup);
