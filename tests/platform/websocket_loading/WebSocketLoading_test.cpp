// A program that holds a WebSocket client but never opens a stream never maps the client's
// module nor OpenSSL behind it; the first Connect opens them and the stream works like any other.

#include "platform/websocket/WebSocketClient.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "tests/support/MappedFiles.h"
#include "tests/support/MessageOf.h"
#include "tests/support/ProgramFolder.h"

// POSIX leaves declaring this variable to the program. posix_spawn below takes it, so that the
// server starts with this process's environment.
extern char** environ;

namespace {

// The wss echo server in a process of its own (its fixture links OpenSSL); ends when its input
// closes.
class TEchoServerProcess {
public:
    TEchoServerProcess() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw Exception("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        const std::string server = FromProgramFolder(ECHO_SERVER);
        char* argv[] = {const_cast<char*>(server.c_str()), nullptr};
        const int rc = posix_spawn(&FPid, server.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        FInput = in[1];
        if (rc != 0) {
            close(out[0]);
            throw Exception("Could not start " + server);
        }
        FILE* output = fdopen(out[0], "r");
        char line[4096] = {};
        const bool read = output != nullptr && std::fgets(line, sizeof line, output) != nullptr;
        if (output != nullptr) std::fclose(output);
        std::istringstream words(read ? line : "");
        words >> FURL >> FCAFile;
    }
    ~TEchoServerProcess() {
        close(FInput);
        int status = 0;
        waitpid(FPid, &status, 0);
    }
    TEchoServerProcess(const TEchoServerProcess&) = delete;
    TEchoServerProcess& operator=(const TEchoServerProcess&) = delete;

    const std::string& URL() const { return FURL; }
    const std::string& CAFile() const { return FCAFile; }

private:
    pid_t FPid = 0;
    int FInput = -1;
    std::string FURL, FCAFile;
};

TEST(WebSocketLoading, TheModuleIsOpenedByTheFirstConnectNotBefore) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    // Takes the mutex itself, so it must not be called with the mutex held. What it captures is
    // declared before the client and therefore outlives it and its handlers.
    const auto add = [&](std::string what) {
        {
            std::lock_guard lock(mutex);
            events.push_back(std::move(what));
        }
        changed.notify_all();
    };

    // A client made and configured, closed, and asked to send, loads nothing.
    TWebSocketClient client;
    client.SetTimeout(5);
    client.SetMaxMessageSize(1024);
    client.OnDataIn = [&](int format, const std::string& text, std::span<const std::uint8_t>, bool, bool) {
        add("data " + std::to_string(format) + " " + text);
    };
    client.OnDisconnected = [&](int code, const std::string&) { add("disconnected " + std::to_string(code)); };
    EXPECT_FALSE(client.Connected());
    client.Disconnect();
    client.SetConnected(false);
    EXPECT_EQ(MessageOf([&] { client.SendText("x"); }), "Can't send to the server: not connected");
    // An address refused before any connection loads nothing either.
    client.SetURL("http://127.0.0.1/wsapi");
    EXPECT_NE(MessageOf([&] { client.Connect(); }).find("must start with ws:// or wss://"), std::string::npos);
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(Mapped("libormel-websocket")) << "the WebSocket module was loaded before any Connect";
    EXPECT_FALSE(Mapped("libssl")) << "OpenSSL was loaded before any Connect";
    EXPECT_FALSE(Mapped("libcrypto")) << "OpenSSL was loaded before any Connect";

    TEchoServerProcess server;
    ASSERT_TRUE(server.URL().starts_with("wss://127.0.0.1:")) << "the echo server did not start";
    client.SetURL(server.URL());
    client.SetCAFile(server.CAFile());
    client.Connect();
    EXPECT_TRUE(Mapped("libormel-websocket"));
    EXPECT_TRUE(Mapped("libssl"));
    EXPECT_TRUE(Mapped("libcrypto"));
    EXPECT_TRUE(client.Connected());

    client.SendText("ping");
    {
        std::unique_lock lock(mutex);
        // The predicate is tested before the first wait, so an echo that arrived earlier is not
        // missed. Ten seconds is the limit, not a fixed delay.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !events.empty(); }));
        EXPECT_EQ(events.at(0), "data 1 ping");
    }
    // The lock above is released by now, which OnDisconnected needs in order to record its event
    // through add.
    client.Disconnect();
    EXPECT_FALSE(client.Connected());
    std::lock_guard lock(mutex);
    // Checked without a wait, so the event must be recorded by the time Disconnect returns.
    EXPECT_EQ(events.back(), "disconnected 1000");
}

}  // namespace
