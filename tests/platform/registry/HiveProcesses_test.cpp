// Other programs on the same hive: writers at once, and a writer killed mid-stream.

#include "platform/registry/Registry.h"

#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

extern char** environ;

namespace {
// prefix + decimal i. (Built by appending: GCC 12 at -O2 warns falsely on "literal" + string.)
std::string Indexed(const char* prefix, long i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

// A running registry_hive_writer whose stdout reports are read line by line.
class Writer {
public:
    Writer(const std::string& tag, long count) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        const std::string countText = std::to_string(count);
        const std::string writer = FromProgramFolder(HIVE_WRITER);
        char* argv[] = {const_cast<char*>(writer.c_str()), const_cast<char*>(tag.c_str()),
                        const_cast<char*>(countText.c_str()), nullptr};
        const int rc = posix_spawn(&pid_, writer.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("can't start " + writer);
    }
    ~Writer() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) close(out_);
    }

    // Reads reports until `atLeast` have arrived or the pipe ends; returns the reported indexes.
    std::set<long> Read(std::size_t atLeast = SIZE_MAX) {
        char buffer[4096];
        while (reported_.size() < atLeast) {
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending_.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1))
                reported_.insert(std::stol(pending_.substr(0, nl)));  // a cut-off last line is no report
        }
        return reported_;
    }
    void Kill() { kill(pid_, SIGKILL); }
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
    std::set<long> reported_;
};

// Every reported write of `tag` is in the hive with its value.
void ExpectWritten(const std::string& tag, const std::set<long>& indexes) {
    std::size_t missing = 0;
    for (long i : indexes) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Indexed("\\Software\\Shared\\Sub", i % 8), false)) << i;
        const std::string name = tag + Indexed("_", i);
        if (!reg.ValueExists(name) || reg.ReadInteger(name) != i) ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << indexes.size() << " reported writes of " << tag;
}

TEST(HiveProcessesTest, TwoProgramsWritingTheSameFolderAtOnceNeverFail) {
    TempHive hive;
    constexpr long kWrites = 300;
    Writer a("A", kWrites), b("B", kWrites);
    const std::set<long> fromA = a.Read(), fromB = b.Read();
    const int statusA = a.Wait(), statusB = b.Wait();
    ASSERT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << "writer A failed (see its stderr)";
    ASSERT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << "writer B failed (see its stderr)";
    EXPECT_EQ(fromA.size(), static_cast<std::size_t>(kWrites));
    EXPECT_EQ(fromB.size(), static_cast<std::size_t>(kWrites));
    ExpectWritten("A", fromA);
    ExpectWritten("B", fromB);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Shared", false));
    EXPECT_EQ(reg.GetKeyNames().size(), 8u) << "keys created by both at once exist once";
}

// Several programs starting on a hive file that doesn't exist yet: each must wait for, and then
// use, the hive another one is making, never take the half-made file for a foreign one.
TEST(HiveProcessesTest, ProgramsMakingANewHiveAtOnceAllSucceed) {
    constexpr int kRounds = 10;
    constexpr int kWriters = 6;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        TempHive hive;
        std::vector<std::unique_ptr<Writer>> writers;
        for (int w = 0; w < kWriters; ++w) writers.push_back(std::make_unique<Writer>(Indexed("W", w), 2));
        for (auto& w : writers) {
            w->Read();
            const int status = w->Wait();
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
        }
    }
    EXPECT_EQ(failures, 0) << "writers failed on a new hive (see their stderr)";
}

TEST(HiveProcessesTest, AWriterKilledMidStreamLosesNoWriteThatReturned) {
    TempHive hive;
    Writer w("K", 1000000);
    ASSERT_GE(w.Read(200).size(), 200u) << "the writer stopped early (see its stderr)";
    w.Kill();
    const std::set<long> reported = w.Read();  // reports already in the pipe count too
    const int status = w.Wait();
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer should still have been writing";

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\Shared", false)) << "the hive must open after the kill";
    ExpectWritten("K", reported);
    reg.WriteString("after", "x");  // and take writes again
    EXPECT_EQ(reg.ReadString("after"), "x");
}

// An instance's run of reads shares one read snapshot. Another program's write made while the
// snapshot is open must go through at once (not fail after the busy time-out), and show to the
// next instance, to the reader's own next operation other than a read, and to its reads once the
// snapshot is past its age limit.
TEST(HiveProcessesTest, AReadSnapshotNeitherHoldsBackNorHidesAnotherProgramsWrite) {
    const std::string key = "\\Software\\Shared\\Sub0";  // the writer's first key
    struct Case {
        const char* after;
        std::function<std::string(TRegistry& reader)> read;
    };
    const Case cases[] = {
        {"a new instance",
         [&](TRegistry&) {
             TRegistry next;
             return next.OpenKey(key, false) ? next.ReadString("Last") : "(can't open)";
         }},
        {"reopening the key",
         [&](TRegistry& reader) {
             reader.CloseKey();
             return reader.OpenKey(key, false) ? reader.ReadString("Last") : "(can't open)";
         }},
        {"a write of the reader's own",
         [](TRegistry& reader) {
             reader.WriteString("Mine", "x");
             return reader.ReadString("Last");
         }},
        {"the age limit",
         [](TRegistry& reader) {
             std::this_thread::sleep_for(std::chrono::milliseconds(60));  // well past 20 ms
             return reader.ReadString("Last");
         }},
    };
    TempHive hive;
    {
        TRegistry seed;
        ASSERT_TRUE(seed.OpenKey(key, true));
        seed.WriteString("Last", "seed");
    }
    std::string last = "seed";
    long round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        TRegistry reader;
        ASSERT_TRUE(reader.OpenKey(key, false));
        EXPECT_EQ(reader.ReadString("Last"), last);
        EXPECT_EQ(reader.ReadString("Last"), last);  // the second read in a row opens the snapshot

        const std::string tag = Indexed("T", round++);
        Writer writer(tag, 1);
        writer.Read();
        const int status = writer.Wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed (see its stderr)";
        last = tag + "0";
        EXPECT_EQ(c.read(reader), last);
    }
}
}  // namespace

namespace {
// A change watch sees what another program commits, once, and not this process's own writes
// (which the process knows of); a hive opened afresh counts as a change.
TEST(HiveProcessesTest, AChangeWatchSeesAnotherProgramsWritesOnce) {
    TempHive hive;
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Shared", true));
        reg.WriteString("Mine", "first");
    }
    RegistryChangeWatch watch("\\Software\\Shared");
    EXPECT_FALSE(watch.Changed());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Shared", true));
        reg.WriteString("Mine", "second");
    }
    EXPECT_FALSE(watch.Changed()) << "this process's own write";

    Writer writer("w", 1);
    EXPECT_EQ(writer.Read(1).size(), 1u);
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_TRUE(watch.Changed());
    EXPECT_FALSE(watch.Changed()) << "told once";

    TempHive other;
    EXPECT_TRUE(watch.Changed()) << "another hive";
    EXPECT_FALSE(watch.Changed());
}
}  // namespace
