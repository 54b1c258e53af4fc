// What a process's first settings access costs, the hive's checks on opening included: one read
// (open the file, check its header, schema and integrity, switch to WAL, find the folder, read one
// value) against a bare SQLite open of the same file and the same read. Each access runs in a
// process of its own (forked, so nothing of the hive is open yet), the two sides alternating, on
// hives of 10 and of 500 doors. Goals: at most 2x the bare access, and at most 1 ms at 500 doors.
// The quick check alone is shown for reference.
//
// hive_check_bench [rounds]   (default 41)

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bench/support/BenchDoors.h"
#include "bench/support/PairedRuns.h"
#include "tests/support/TempHive.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {
void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::_Exit(3);
}

// Seconds `run` takes in a forked child; -1 when the child fails.
double TimeInChild(const std::function<void()>& run) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fds[0]);
        const double seconds = bench::TimeOnce(run);
        const bool sent = write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        std::_Exit(sent ? 0 : 4);
    }
    close(fds[1]);
    double seconds = -1;
    if (read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void Measure(int doors, int rounds) {
    TempHive hive;
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "bench");
    bench::StoreDoors(doors);
    const std::filesystem::path file = hive.File();
    {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
    }
    const auto ours = [] {
        if (TAPIRegistry::GetString(registry_folder, "App_Ormel_NAME_7") != "Door 7") std::_Exit(5);
    };
    const auto bare = [&file] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::_Exit(3);
        Exec(db, "SELECT data FROM vals WHERE folded='APP_ORMEL_NAME_7'");
        // Left open, as ours is: closing belongs to the process's end, timed on neither side.
    };
    const auto check = [&file] {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::_Exit(3);
        const double seconds = bench::TimeOnce([db] { Exec(db, "PRAGMA quick_check(1)"); });
        sqlite3_close(db);
        return seconds;
    };
    TimeInChild(ours);  // the page cache warmed for both
    const bench::PairedResult r = bench::RunPaired(rounds, [&] { return TimeInChild(ours); },
                                                   [&] { return TimeInChild(bare); });
    const std::string what = "first access of a process, " + std::to_string(doors) + " doors";
    bench::ReportPaired(what + ": ours vs bare SQLite", r, 2.0, "us", 1e6);
    if (doors >= 500) bench::ReportBound(what + ": ours", r.subject, 1000, "us", 1e6);
    std::vector<double> checks;
    for (int i = 0; i < rounds; ++i) checks.push_back(check());
    std::printf("%-58s %10.3f us (reference)\n", ("quick check alone, " + std::to_string(doors) + " doors").c_str(),
                bench::Median(checks) * 1e6);
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
    Measure(10, rounds);
    Measure(500, rounds);
    return 0;
}
