// The settings store's costs. The goal pair: one per-keystroke write through the class operation
// (open the folder, write one value, close) against a bare SQLite committed upsert on the same file
// system with the same durability (WAL, synchronous=NORMAL), at most 1.3x; the two alternate batch by
// batch in one run. Reads of the door list are timed alone.

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bench/support/BenchDoors.h"
#include "bench/support/PairedRuns.h"
#include "door_opener/core/DoorList.h"
#include "tests/support/TempHive.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {
constexpr int kDoors = 500;

void UseIdentity() { SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "bench"); }

void BM_ClassGetString(benchmark::State& state) {
    TempHive hive;
    UseIdentity();
    TAPIRegistry::SetString(registry_folder, "App_Ormel_NAME_0", "Front door");
    for (auto _ : state) benchmark::DoNotOptimize(TAPIRegistry::GetString(registry_folder, "App_Ormel_NAME_0"));
}
BENCHMARK(BM_ClassGetString)->Unit(benchmark::kMicrosecond);

// The door list read in one pass, as the door panel and the editor read it, at 200 and 20,000
// doors; per_value_ns is the cost of each of its values.
void BM_ReadDoorList(benchmark::State& state) {
    const auto doors = static_cast<int>(state.range(0));
    TempHive hive;
    UseIdentity();
    bench::StoreDoors(doors);
    for (auto _ : state) {
        TAPIRegistry reg(registry_folder, true);
        const DoorListReading reading = ReadDoorList(reg);
        if (reading.doors.size() != static_cast<std::size_t>(doors)) throw std::runtime_error("door list incomplete");
    }
    state.counters["per_value_ns"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4 * doors * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadDoorList)->Unit(benchmark::kMillisecond)->Arg(200)->Arg(20000);

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

// The floor: one prepared single-row upsert, committed on its own, in a file beside the hive.
class BareUpsert {
public:
    explicit BareUpsert(const std::filesystem::path& file) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("can't open " + file.string());
        Exec(db_, "PRAGMA journal_mode=WAL");
        Exec(db_, "PRAGMA synchronous=NORMAL");
        Exec(db_, "CREATE TABLE kv(k TEXT PRIMARY KEY, type INTEGER, v BLOB)");
        sqlite3_prepare_v2(db_, "INSERT INTO kv VALUES(?1, 1, ?2) ON CONFLICT(k) DO UPDATE SET type=1, v=excluded.v",
                           -1, &st_, nullptr);
    }
    ~BareUpsert() {
        sqlite3_finalize(st_);
        sqlite3_close(db_);
    }
    void Write(bool front) {
        static const char kFront[] = "F\0r\0o\0n\0t\0\0";
        static const char kBack[] = "B\0a\0c\0k\0\0";
        sqlite3_bind_text(st_, 1, "App_Ormel_NAME_0", -1, SQLITE_STATIC);
        sqlite3_bind_blob(st_, 2, front ? kFront : kBack, front ? 12 : 10, SQLITE_STATIC);
        if (sqlite3_step(st_) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(st_);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* st_ = nullptr;
};

// Mean seconds per write over a batch, the class operation against the bare upsert.
void PairedKeystrokeWrites() {
    constexpr int kRounds = 40;
    constexpr int kBatch = 200;
    TempHive hive;
    UseIdentity();
    TAPIRegistry::SetString(registry_folder, "Warm", "x");  // the folder exists, as in use
    BareUpsert bare(hive.Dir() / "bare.db");
    std::int64_t i = 0;
    const bench::PairedResult r = bench::RunPaired(
        kRounds,
        [&] {
            return bench::TimeOnce([&] {
                       for (int k = 0; k < kBatch; ++k)
                           TAPIRegistry::SetString(registry_folder, "App_Ormel_NAME_0", (++i & 1) ? "Front" : "Back");
                   }) / kBatch;
        },
        [&] {
            return bench::TimeOnce([&] {
                       for (int k = 0; k < kBatch; ++k) bare.Write((++i & 1) != 0);
                   }) / kBatch;
        });
    bench::ReportPaired("keystroke write: class op vs bare upsert (WAL, NORMAL)", r, 1.3, "us", 1e6);

    // The slow single writes: each write timed alone, both sides. A write that lands on the
    // write-ahead log's automatic checkpoint (every 1,000 pages) copies the log into the file and
    // syncs it: that one takes milliseconds, on both sides alike.
    std::vector<double> ours, bareWrites;
    for (int k = 0; k < 20000; ++k) {
        ours.push_back(bench::TimeOnce(
            [&] { TAPIRegistry::SetString(registry_folder, "App_Ormel_NAME_0", (++i & 1) ? "Front" : "Back"); }));
        bareWrites.push_back(bench::TimeOnce([&] { bare.Write((++i & 1) != 0); }));
    }
    for (const auto* side : {&ours, &bareWrites}) {
        const auto slow = std::count_if(side->begin(), side->end(), [](double t) { return t > 1e-3; });
        std::printf("%-58s worst %8.3f ms, %ld of %zu over 1 ms (reference)\n",
                    side == &ours ? "single keystroke writes, class op" : "single keystroke writes, bare upsert",
                    *std::max_element(side->begin(), side->end()) * 1e3, static_cast<long>(slow), side->size());
    }
}
}  // namespace

int main(int argc, char** argv) {
    PairedKeystrokeWrites();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
