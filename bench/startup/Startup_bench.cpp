// The door opener's whole start against a bare Qt program with 200 buttons: from spawning the
// process to its first paint, and the process's peak resident memory by then. Both probes run
// offscreen on a private hive with `doors` doors, alternately, round by round. Goals: time at most
// 1.3x, memory at most 1.2x the bare window's.
//
// startup_bench [rounds]   (default 30)

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bench/support/PairedRuns.h"
#include "door_opener/core/DoorList.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProbeRun {
    double seconds = -1;  // spawn to the "shown" line
    double rssKb = -1;    // peak resident memory the probe reported
};

// Runs `program` with the offscreen platform; reads its "shown N rss_kb K" line.
ProbeRun RunProbe(const char* program, int expectedButtons) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Qt's start-up chatter (offscreen plugin, runtime folder) would bury the figures.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const auto start = bench::Clock::now();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return {};
    }
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ProbeRun run;
    run.seconds = bench::SecondsSince(start);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int buttons = 0;
    long rss = 0;
    if (std::sscanf(line.c_str(), "shown %d rss_kb %ld", &buttons, &rss) != 2 || buttons != expectedButtons) {
        std::fprintf(stderr, "%s: unexpected output '%s'\n", program, line.c_str());
        return {};
    }
    run.rssKb = static_cast<double>(rss);
    return run;
}

void Fill(int doors) {
    RegistryTransaction tx;
    TAPIRegistry reg(registry_folder, true);
    for (int n = 0; n < doors; ++n) {
        reg.WriteString(DoorIpValueName(n), "127.43.0.1");
        reg.WriteString(DoorNameValueName(n), "Door " + std::to_string(n));
        reg.WriteInteger(DoorRelayValueName(n), 1);
        reg.WriteInteger(DoorOpenTimeValueName(n), 10);
    }
    tx.Commit();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    constexpr int kDoors = 200;
    const std::string doorProbe = FromProgramFolder(DOOR_PROBE);
    const std::string bareProbe = FromProgramFolder(BARE_PROBE);
    TempHive hive;  // the probes inherit BS2_REGISTRY
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x");
    Fill(kDoors);
    // One unmeasured run each: the first start after a build also pays for the page cache.
    RunProbe(doorProbe.c_str(), kDoors);
    RunProbe(bareProbe.c_str(), 200);

    std::vector<double> doorRss, bareRss;
    const bench::PairedResult time = bench::RunPaired(
        rounds,
        [&] {
            const ProbeRun r = RunProbe(doorProbe.c_str(), kDoors);
            if (r.seconds >= 0) doorRss.push_back(r.rssKb);
            return r.seconds;
        },
        [&] {
            const ProbeRun r = RunProbe(bareProbe.c_str(), 200);
            if (r.seconds >= 0) bareRss.push_back(r.rssKb);
            return r.seconds;
        });
    bench::PairedResult memory;
    memory.subject = doorRss;
    memory.yardstick = bareRss;
    const bool timeMet = bench::ReportPaired("start-up to first paint, 200 doors vs bare 200 buttons", time, 1.3, "ms", 1e3);
    const bool memoryMet = bench::ReportPaired("peak resident memory, same pair", memory, 1.2, "MB", 1.0 / 1024);
    return timeMet && memoryMet ? 0 : 1;
}
