// What the hive's integrity check on opening costs: the quick check alone on a hive of 10 and of
// 500 doors (goal: well under 1 ms), and the first access of a process (open, checks, one read)
// beside a bare SQLite open and read of the same file, alternately in one run.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "tests/support/TempHive.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

void BM_HiveOpenWithIntegrityCheck(benchmark::State& state) {
    TempHive hive;
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "bench");
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const std::string n = std::to_string(i);
        TAPIRegistry::SetString(registry_folder, "App_Ormel_IP_" + n, "192.0.2.10");
        TAPIRegistry::SetString(registry_folder, "App_Ormel_NAME_" + n, "Door " + n);
        TAPIRegistry::SetInteger(registry_folder, "App_Ormel_RELAY_" + n, 1);
        TAPIRegistry::SetInteger(registry_folder, "App_Ormel_OPEN_TIME_" + n, 10);
    }
    // Two copies, so that every access below is the process's first on its file.
    const std::filesystem::path files[] = {hive.File(), hive.Dir() / "copy.db"};
    {
        sqlite3* db = nullptr;
        sqlite3_open(files[0].c_str(), &db);
        Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
    }
    std::filesystem::copy_file(files[0], files[1]);

    double ours = 0, bare = 0, check = 0;
    int turn = 0;
    for (auto _ : state) {
        const std::filesystem::path& file = files[++turn % 2];
        setenv("BS2_REGISTRY", file.c_str(), 1);
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(TAPIRegistry::GetString(registry_folder, "App_Ormel_NAME_7"));
        ours += Seconds(t0);

        t0 = Clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        Exec(db, "SELECT data FROM vals WHERE folded='APP_ORMEL_NAME_7'");
        bare += Seconds(t0);
        t0 = Clock::now();
        Exec(db, "PRAGMA quick_check(1)");
        check += Seconds(t0);
        sqlite3_close(db);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["bare_us"] = bare / n * 1e6;
    state.counters["ratio"] = ours / bare;
    state.counters["quick_check_us"] = check / n * 1e6;
    state.counters["goal_us"] = 1000;
}
BENCHMARK(BM_HiveOpenWithIntegrityCheck)->Unit(benchmark::kMicrosecond)->Iterations(200)->Arg(10)->Arg(500);
}  // namespace

BENCHMARK_MAIN();
