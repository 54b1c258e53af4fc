// The door opener's whole start, as its entry makes it (window icon included), from spawning the
// process to its first paint; both probes run offscreen, alternately, round by round:
//   against a bare Qt program with 200 buttons and the same eight window icons (read as PNG), on a
//   hive of 200 doors: time at most 1.15x, CPU time at most 1.1x, peak memory at most 1.1x, and
//   at most 2 shared libraries more mapped at the first paint;
//   with 20,000 doors against itself with 200: at most 1.5x.
//
// startup_bench [rounds]   (default 30)

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bench/support/BenchDoors.h"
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
    double cpuSeconds = -1;
    int libraries = -1;
};

// Runs `program` with the offscreen platform on the hive `hive`; reads its "shown" line.
ProbeRun RunProbe(const char* program, int expectedButtons, const std::string& hive) {
    setenv("BS2_REGISTRY", hive.c_str(), 1);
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
    int buttons = 0, libraries = 0;
    long rss = 0, cpu = 0;
    if (std::sscanf(line.c_str(), "shown %d rss_kb %ld cpu_us %ld libs %d", &buttons, &rss, &cpu, &libraries) != 4 ||
        buttons != expectedButtons) {
        std::fprintf(stderr, "%s: unexpected output '%s'\n", program, line.c_str());
        return {};
    }
    run.rssKb = static_cast<double>(rss);
    run.cpuSeconds = static_cast<double>(cpu) * 1e-6;
    run.libraries = libraries;
    return run;
}

void Fill(const std::string& hive, int doors) {
    setenv("BS2_REGISTRY", hive.c_str(), 1);
    bench::StoreDoors(doors);
}

// The figures of one side of a pair, one per round.
struct Side {
    std::vector<double> rss, cpu, libraries;
    // Runs the probe, keeps its figures, returns its time (negative when it failed).
    double Run(const char* program, int buttons, const std::string& hive) {
        const ProbeRun r = RunProbe(program, buttons, hive);
        if (r.seconds >= 0) {
            rss.push_back(r.rssKb);
            cpu.push_back(r.cpuSeconds);
            libraries.push_back(r.libraries);
        }
        return r.seconds;
    }
};

bench::PairedResult Pair(const std::vector<double>& subject, const std::vector<double>& yardstick) {
    bench::PairedResult r;
    r.subject = subject;
    r.yardstick = yardstick;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    constexpr int kDoors = 200;
    constexpr int kManyDoors = 20000;
    const std::string doorPath = FromProgramFolder(DOOR_PROBE);
    const std::string barePath = FromProgramFolder(BARE_PROBE);
    const char* const doorProbe = doorPath.c_str();
    const char* const bareProbe = barePath.c_str();
    TempHive hive;
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x");
    const std::string few = (hive.Dir() / "few.db").string();
    const std::string many = (hive.Dir() / "many.db").string();
    Fill(few, kDoors);
    Fill(many, kManyDoors);
    // One unmeasured run each: the first start after a build also pays for the page cache.
    RunProbe(doorProbe, kDoors, few);
    RunProbe(doorProbe, kManyDoors, many);
    RunProbe(bareProbe, 200, few);

    Side door, bare;
    const bench::PairedResult time = bench::RunPaired(
        rounds, [&] { return door.Run(doorProbe, kDoors, few); }, [&] { return bare.Run(bareProbe, 200, few); });
    Side large, small;
    const bench::PairedResult doors = bench::RunPaired(
        rounds, [&] { return large.Run(doorProbe, kManyDoors, many); },
        [&] { return small.Run(doorProbe, kDoors, few); });

    bool met = bench::ReportPaired("start-up to first paint, 200 doors vs bare 200 buttons", time, 1.15, "ms", 1e3);
    met &= bench::ReportPaired("CPU time to first paint, same pair", Pair(door.cpu, bare.cpu), 1.1, "ms", 1e3);
    met &= bench::ReportPaired("peak resident memory, same pair", Pair(door.rss, bare.rss), 1.1, "MB", 1.0 / 1024);
    const double doorLibraries = bench::Median(door.libraries), bareLibraries = bench::Median(bare.libraries);
    const bool librariesMet = !door.libraries.empty() && doorLibraries <= bareLibraries + 2;
    std::printf("%-58s %10.0f    vs %10.0f     goal <= bare + 2  %s\n", "shared libraries mapped at first paint",
                doorLibraries, bareLibraries, librariesMet ? "met" : "MISSED");
    met &= librariesMet;
    met &= bench::ReportPaired("start-up to first paint, 20,000 doors vs 200 doors", doors, 1.5, "ms", 1e3);
    bench::ReportReference("CPU time to first paint, same pair", Pair(large.cpu, small.cpu), "ms", 1e3);
    return met ? 0 : 1;
}
