// The real doorctl executable: exit status, stdout and stderr, stdin that is no terminal. Each
// test runs it against its own TempHive (the child inherits BS2_REGISTRY).
#include "tests/support/FileBytes.h"
#include "tests/support/OwnLoopbackAddress.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string ShellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class DoorctlExeTest : public ::testing::Test {
protected:
    // Runs doorctl with stdin from /dev/null (or from `input`).
    Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
        const std::filesystem::path in = scratch_.Path() / "in";
        const std::filesystem::path out = scratch_.Path() / "out";
        const std::filesystem::path err = scratch_.Path() / "err";
        std::ofstream(in, std::ios::binary) << input;
        std::string cmd = ShellQuoted(FromProgramFolder(DOORCTL_EXE));
        for (const std::string& a : args) {
            cmd += ' ';
            cmd += ShellQuoted(a);
        }
        cmd += " <";
        cmd += ShellQuoted(input.empty() ? "/dev/null" : in.string());
        cmd += " >";
        cmd += ShellQuoted(out.string());
        cmd += " 2>";
        cmd += ShellQuoted(err.string());
        const int raw = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << cmd;
        return {WEXITSTATUS(raw), FileBytes(out), FileBytes(err)};
    }

    TempHive hive_;
    TempDir scratch_;
};

TEST_F(DoorctlExeTest, VersionAndHelp) {
    Outcome r = Run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("doorctl ") + DOORCTL_EXPECTED_VERSION + "\n");
    r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("doorctl reg query KEY"));
    EXPECT_THAT(r.err, IsEmpty());
    r = Run({});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Usage:"));
}

TEST_F(DoorctlExeTest, AddQueryDeleteRoundTrip) {
    const std::string key = "HKCU\\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener";
    Outcome r = Run({"reg", "add", key, "/v", "App_Ormel_IP_0", "/d", "192.168.10.21"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "The operation completed successfully.\n");
    r = Run({"reg", "add", key, "/v", "App_Ormel_OPEN_TIME_0", "/t", "REG_DWORD", "/d", "10"});
    EXPECT_EQ(r.status, 0) << r.err;

    r = Run({"reg", "query", key});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\nHKEY_CURRENT_USER\\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener\n"
              "    App_Ormel_IP_0    REG_SZ    192.168.10.21\n"
              "    App_Ormel_OPEN_TIME_0    REG_DWORD    0xa\n");

    // Overwriting and deleting ask; with stdin no terminal they are refused even given "yes".
    r = Run({"reg", "add", key, "/v", "App_Ormel_IP_0", "/d", "10.0.0.1"}, "yes\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("/f"));
    r = Run({"reg", "delete", key, "/v", "App_Ormel_IP_0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("/f"));
    EXPECT_THAT(Run({"reg", "query", key, "/v", "App_Ormel_IP_0"}).out, HasSubstr("192.168.10.21"));

    r = Run({"reg", "delete", key, "/f"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = Run({"reg", "query", key});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(r.err, "ERROR: The system was unable to find the specified registry key or value.\n");
}

TEST_F(DoorctlExeTest, ExportImportBetweenHives) {
    const std::filesystem::path file = scratch_.Path() / "doors.reg";
    ASSERT_EQ(Run({"reg", "add", "HKCU\\Doors", "/v", "App_Ormel_NAME_0", "/d", "Sala \xC3\x91"}).status, 0);
    Outcome r = Run({"reg", "export", "HKCU\\Doors", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(FileBytes(file).starts_with("\xFF\xFEW\0i\0n\0d\0o\0w\0s\0"));
    r = Run({"reg", "export", "HKCU\\Doors", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("/y"));

    TempHive other;  // a second machine
    EXPECT_EQ(Run({"reg", "query", "HKCU\\Doors"}).status, 1);
    r = Run({"reg", "import", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(Run({"reg", "query", "HKCU\\Doors"}).out, HasSubstr("App_Ormel_NAME_0    REG_SZ    Sala \xC3\x91"));
}

TEST_F(DoorctlExeTest, MalformedImportNamesTheLineAndExitsOne) {
    const std::filesystem::path file = scratch_.Path() / "bad.reg";
    std::ofstream(file, std::ios::binary) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Doors]\n\"a\"=\"1\"\n\"b\"=hex:0g\n";
    const Outcome r = Run({"reg", "import", file.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_THAT(r.err, HasSubstr("line 5: '0g' is not a hex byte"));
    EXPECT_EQ(Run({"reg", "query", "HKCU\\Doors"}).status, 1);
}

TEST_F(DoorctlExeTest, OtherRootsAreRefused) {
    const Outcome r = Run({"reg", "query", "HKLM\\SYSTEM"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("Only HKEY_CURRENT_USER (HKCU) is available"));
}

// A hive damaged by a few flipped bits: every command refuses it, names the file, exits 1 and
// leaves the file as it was (an add must not report success and write into it).
TEST_F(DoorctlExeTest, ADamagedHiveIsRefusedByEveryCommand) {
    for (int i = 0; i < 30; ++i)
        ASSERT_EQ(Run({"reg", "add", "HKCU\\Doors", "/v", "App_Ormel_IP_" + std::to_string(i), "/d", "192.0.2.1"}).status, 0);
    std::string bytes = FileBytes(hive_.File());
    const std::size_t pageSize = 256u * static_cast<unsigned char>(bytes[16]) + static_cast<unsigned char>(bytes[17]);
    ASSERT_GT(bytes.size(), 2 * pageSize);
    for (std::size_t i = pageSize; i < pageSize + 8; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    std::ofstream(hive_.File(), std::ios::binary | std::ios::trunc) << bytes;

    const std::filesystem::path importFile = scratch_.Path() / "in.reg";
    std::ofstream(importFile, std::ios::binary) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Doors]\n\"a\"=\"1\"\n";
    const std::vector<std::vector<std::string>> commands = {
        {"reg", "query", "HKCU\\Doors"},
        {"reg", "add", "HKCU\\Doors", "/v", "App_Ormel_IP_0", "/d", "10.0.0.1", "/f"},
        {"reg", "add", "HKCU\\Other", "/v", "x", "/d", "1"},
        {"reg", "delete", "HKCU\\Doors", "/va", "/f"},
        {"reg", "export", "HKCU\\Doors", (scratch_.Path() / "out.reg").string(), "/y"},
        {"reg", "import", importFile.string()},
        {"doors", "list"},
        {"doors", "set", "0", "--name", "x"},
    };
    const std::string damaged = "The settings hive " + hive_.File().string() + " is damaged";
    for (const auto& args : commands) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, 1) << args[1];
        // The doors commands keep the store's own first words.
        EXPECT_THAT(r.err, HasSubstr(args[0] == "doors"
                                         ? "Error opening \\SYSTEM\\CurrentControlSet\\Services\\BS2_OrmelDoorOpener: " + damaged
                                         : damaged))
            << args[1];
        EXPECT_THAT(r.out, Not(HasSubstr("successfully"))) << args[1];
    }
    EXPECT_EQ(FileBytes(hive_.File()) == bytes, true) << "the damaged file changed";
    EXPECT_FALSE(std::filesystem::exists(scratch_.Path() / "out.reg"));
}

// An export is on disk before it replaces the earlier file: the new file is flushed before the
// rename, and the folder after it. Seen from the system calls doorctl makes.
TEST_F(DoorctlExeTest, ExportFlushesTheFileBeforeTheRenameAndTheFolderAfter) {
    ASSERT_EQ(Run({"reg", "add", "HKCU\\Doors", "/v", "App_Ormel_IP_0", "/d", "192.0.2.1"}).status, 0);
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace can't trace here";
    const std::filesystem::path file = scratch_.Path() / "doors.reg";
    std::ofstream(file) << "an earlier export";
    const std::filesystem::path trace = scratch_.Path() / "trace";
    // LeakSanitizer can't run under a tracer: a sanitizer build checks leaks in the other tests.
    const std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS}:detect_leaks=0\" strace -f -qq -e trace=fsync,fdatasync,rename,renameat,renameat2 -o " + ShellQuoted(trace.string()) +
                            " " + ShellQuoted(FromProgramFolder(DOORCTL_EXE)) + " reg export 'HKCU\\Doors' " + ShellQuoted(file.string()) +
                            " /y >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // One line per call: "PID fsync(3) = 0", "PID rename(\"...tmp\", \"...\") = 0".
    std::vector<std::string> calls;
    std::istringstream lines(FileBytes(trace));
    for (std::string line; std::getline(lines, line);) {
        for (const char* name : {"fsync(", "fdatasync(", "rename"}) {
            if (line.find(name) != std::string::npos && line.find("= 0") != std::string::npos) {
                calls.push_back(std::string(name).substr(0, 5));
                break;
            }
        }
    }
    // The hive's own commits may fsync too; what matters is a flush right before and right after
    // the rename of the export.
    const auto rename = std::find(calls.begin(), calls.end(), "renam");
    ASSERT_NE(rename, calls.end()) << FileBytes(trace);
    EXPECT_NE(rename, calls.begin()) << "nothing flushed before the rename:\n" << FileBytes(trace);
    EXPECT_NE(rename + 1, calls.end()) << "nothing flushed after the rename:\n" << FileBytes(trace);
    EXPECT_THAT(FileBytes(file), Not(HasSubstr("earlier")));
}

// The stand-in controller as an operator runs it: in the background on a loopback address of its
// own, receiving a press from "doorctl doors open", stopped by Ctrl-C (SIGINT).
TEST_F(DoorctlExeTest, SimulatorPrintsAPressFromDoorsOpenAndStopsOnInterrupt) {
    const std::string address = OwnLoopbackAddress();
    const std::filesystem::path log = scratch_.Path() / "simulator.log";
    const std::string exe = FromProgramFolder(DOORCTL_EXE);
    std::vector<std::string> words{exe, "simulate-controller", "--listen", address};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t simulator = 0;
    ASSERT_EQ(posix_spawn(&simulator, exe.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto waitForLog = [&](const std::string& text) {
        for (int i = 0; i < 200 && FileBytes(log).find(text) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return FileBytes(log);
    };
    EXPECT_THAT(waitForLog("Listening on"), HasSubstr("Listening on " + address + ":65442"));

    ASSERT_EQ(Run({"doors", "set", "0", "--ip", address, "--name", "Gate", "--relay", "2", "--time", "30"}).status, 0);
    const Outcome press = Run({"doors", "open", "0"});
    EXPECT_EQ(press.status, 0) << press.err;
    EXPECT_THAT(waitForLog("relay 2"), HasSubstr(" relay 2 for 30 (x100 ms)\n"));

    ::kill(simulator, SIGINT);
    int raw = 0;
    ASSERT_EQ(::waitpid(simulator, &raw, 0), simulator);
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    EXPECT_THAT(FileBytes(log), HasSubstr("Stopped.\n"));
}

TEST_F(DoorctlExeTest, EverySubcommandHasHelp) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"doors", "--help"}, {"doors", "list", "--help"}, {"doors", "open", "--help"}, {"doors", "set", "--help"},
             {"doors", "insert-after", "--help"}, {"doors", "delete", "--help"}, {"bs2", "--help"},
             {"bs2", "users", "--help"}, {"bs2", "events", "--help"}, {"bs2", "door-open", "-h"},
             {"simulate-controller", "--help"}, {"reg", "query", "/?"}}) {
        const Outcome r = Run(args);
        EXPECT_EQ(r.status, 0) << args[0] << " " << args[1];
        EXPECT_THAT(r.out, HasSubstr("doorctl " + args[0])) << args[0] << " " << args[1];
        EXPECT_THAT(r.err, IsEmpty());
    }
    const Outcome top = Run({"--help"});
    EXPECT_THAT(top.out, HasSubstr("Exit status: 0 on success, 1 when the command failed"));
    EXPECT_THAT(top.out, HasSubstr("2 when the command line is wrong"));
}

}  // namespace
