#pragma once
// TCP client for the door controllers: synchronous calls bounded by a time-out, events fired on
// the calling thread. Text goes out as UTF-8 bytes, unchanged and unframed.

#include <functional>
#include <memory>
#include <string>

// One TCP connection to a door controller; used from one thread (the UI thread).
//
// Every established connection fires OnDisconnected exactly once when it ends through this
// object: Disconnect, a Connect that replaces it, or a failed SendText that drops it. The
// destructor closes without firing events. An exception thrown by a handler propagates out of
// the call that fired it; the connection state is already updated by then.
class TTcpClient {
public:
    TTcpClient();
    ~TTcpClient();  // destructor closes without firing events
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    // A host name or a numeric IPv4/IPv6 address (brackets around an IPv6 address are allowed).
    // Checked and resolved by Connect, names through the lookup of HostLookup.h (replaceable in
    // tests); a numeric address needs no lookup. Changing it while connected affects the next
    // Connect only.
    std::string RemoteHost() const;
    void SetRemoteHost(const std::string& host);
    // 1-65535; 0 (the initial value) means not set, and Connect refuses it. Raises Exception for
    // a value out of range and keeps the old one.
    int RemotePort() const;
    void SetRemotePort(int port);
    // Seconds, > 0; the bound of each of Connect, SendText and Disconnect. Initially 60. Raises
    // Exception for a value <= 0 and keeps the old one.
    int Timeout() const;
    void SetTimeout(int seconds);  // > 0

    // Blocks at most Timeout() seconds, name resolution included. On success fires OnConnected
    // (inside Connect, on the calling thread) and returns; on failure raises Exception with a
    // readable reason. Connect on a connected client closes the old connection first, waiting at
    // most 250 ms for that close.
    void Connect();
    // Hands every byte of the UTF-8 text to the network before it returns; at most Timeout() s.
    // Raises Exception when not connected. A send that fails or times out drops the connection
    // (the stream can't be trusted after a partial write) and then raises.
    void SendText(const std::string& text);
    // Whether an established connection is held. A peer's close is noticed only by the next
    // SendText (which fails once the peer has reset) or Disconnect.
    bool Connected() const;
    // Closes the connection (at most Timeout() s) and fires OnDisconnected; nothing when not
    // connected. Graceful: the peer reads the end of the stream after every byte sent. Raises
    // Exception, after closing, when sent bytes were still unacknowledged at the time-out, or when
    // the peer reset the connection instead of ending it (it dropped what it had not read: a
    // failed send; OnDisconnected then carries the system's error code). A peer that has
    // acknowledged everything but keeps its side open is given a fifth of a second to reset.
    void Disconnect();

    // statusCode 0 with a description naming the peer; for OnDisconnected after a failed send,
    // the system's error code and the reason.
    std::function<void(int statusCode, const std::string& description)> OnConnected;
    std::function<void(int statusCode, const std::string& description)> OnDisconnected;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FRemoteHost;
    int FRemotePort = 0;
    int FTimeout = 60;
};
