// `doorctl doors list` on a large door list, as a whole program, against the sqlite3 shell reading
// the same values in one statement from the same hive file, alternately round by round (both
// write to /dev/null). Goal: at most 1.2x at 20,000 doors. For reference, the shell reading door
// by door (one statement per value, as a list read value by value would).
//
// doors_list_bench [rounds] [doors]   (default 21, 20000)

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "bench/support/BenchDoors.h"
#include "bench/support/PairedRuns.h"
#include "bench/support/Spawn.h"
#include "door_opener/core/DoorList.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempHive.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// The id of the settings folder's key in the hive file, and the WAL folded in, so that both
// programs read the same plain file.
long FolderKeyId(const std::string& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT key FROM vals WHERE folded='APP_ORMEL_IP_0'", -1, &st, nullptr);
    const long id = sqlite3_step(st) == SQLITE_ROW ? static_cast<long>(sqlite3_column_int64(st, 0)) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return id;
}
}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    const int doors = argc > 2 ? std::atoi(argv[2]) : 20000;
    TempHive hive;  // the programs inherit BS2_REGISTRY
    SetAppIdentity("OrmelDoorOpener", "Ormel Door Opener", "V.1.0.0", "x");
    bench::StoreDoors(doors);
    const std::string file = hive.File().string();
    const long key = FolderKeyId(file);
    if (key < 0) return 1;
    const std::vector<std::string> doorctl = {FromProgramFolder(DOORCTL), "doors", "list"};
    const std::vector<std::string> shell = {SQLITE3_SHELL, file,
                                            "SELECT name, type, data FROM vals WHERE key=" + std::to_string(key)};
    // Door by door: one statement per value, as many as the list's values, in one shell.
    const std::string script = (hive.Dir() / "door-by-door.sql").string();
    {
        std::ofstream out(script);
        for (int n = 0; n < doors; ++n)
            for (const char* prefix : {"APP_ORMEL_IP_", "APP_ORMEL_NAME_", "APP_ORMEL_RELAY_", "APP_ORMEL_OPEN_TIME_"})
                out << "SELECT type, data FROM vals WHERE key=" << key << " AND folded='" << prefix << n << "';\n";
    }
    const std::vector<std::string> doorByDoor = {SQLITE3_SHELL, file, ".read " + script};
    for (const auto* warm : {&doorctl, &shell, &doorByDoor})
        if (bench::TimeProgram(*warm) < 0) {
            std::fprintf(stderr, "%s failed\n", warm->front().c_str());
            return 1;
        }
    const bench::PairedResult one = bench::RunPaired(rounds, [&] { return bench::TimeProgram(doorctl); },
                                                     [&] { return bench::TimeProgram(shell); });
    const bench::PairedResult each = bench::RunPaired(rounds, [&] { return bench::TimeProgram(doorctl); },
                                                      [&] { return bench::TimeProgram(doorByDoor); });
    const std::string what = "doorctl doors list, " + std::to_string(doors) + " doors";
    const bool met = bench::ReportPaired(what + " vs sqlite3, one statement", one, 1.2, "ms", 1e3);
    bench::ReportReference(what + " vs sqlite3, door by door", each, "ms", 1e3);
    return met ? 0 : 1;
}
