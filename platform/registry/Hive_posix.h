#pragma once
// The current user's hive off Windows: one SQLite file, opened once per process and shared by
// every TRegistry instance. Internal to platform/registry.
//
// File layout (schema version 1, application id 'KBS2'):
//   keys(id, parent, name, folded)        one row per key; the root key is id 1. `name` keeps the
//                                         case first written, `folded` (FoldRegistryName) is
//                                         unique per parent. Ids are never reused.
//   vals(key, name, folded, type, data)   one row per value, `folded` unique per key; `type` and
//                                         `data` are the Windows type number and data bytes.
// A file that is not such a hive is never written to: opening it fails.
//
// Integrity: each time the file is opened, SQLite's quick check runs over it (well under a
// millisecond on a hive of settings). A damaged hive is refused for reads and writes alike, with
// HiveDamaged, until the process ends; the file is left as it was. Damage SQLite reports later,
// on any statement, has the same effect.
//
// Permissions: a hive of ours (and its -wal and -shm files) readable or writable by others is made
// owner-only when its owner opens it; so is the folder of the default hive path (which is ours
// alone), never a folder named by BS2_REGISTRY. The hive file is never reached through a symbolic
// link, and must be a plain file: anything else is refused, naming it (the folders on the way may
// be links).
//
// Thread rule: every call on Hive is made while holding the Lock that Acquire() returns.
//
// Read snapshot: the value reads that one reader (a TRegistry instance) makes one after another
// share one read transaction, so they pay for the file's locks once instead of on every read. It
// starts with the second read in a row, so a lone read costs no more than before.
// Only in WAL mode, where a reader never holds back another program's writer. It ends before
// anything else goes through Acquire (a write, any other operation, any other reader), when its
// reader calls EndSnapshotOf, and once it is kSnapshotMaxAge old, so it never hides a committed
// write from a later handler.

#include "platform/base/Exception.h"
#include "platform/registry/Registry.h"

#include <cstdint>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failure of the hive itself (can't open, busy beyond the time-out, I/O error).
class HiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A hive that SQLite finds damaged. Not a HiveError: it passes through the registry's "can't be
// used" paths and reaches callers as the plain error it is, naming the file.
class HiveDamaged : public Exception {
public:
    explicit HiveDamaged(const std::string& path) : Exception("The settings hive " + path + " is damaged") {}
};

// The default place of the hive, ignoring BS2_REGISTRY.
std::string DefaultRegistryHivePath();

class Hive {
public:
    static constexpr std::int64_t kRootKey = 1;

    class Lock {
    public:
        Hive* operator->() const { return hive_; }
        Hive& operator*() const { return *hive_; }

    private:
        friend class Hive;
        Lock(std::unique_lock<std::mutex> lock, Hive* hive) : lock_(std::move(lock)), hive_(hive) {}
        std::unique_lock<std::mutex> lock_;
        Hive* hive_;
    };

    static constexpr std::chrono::milliseconds kSnapshotMaxAge{20};

    // Locks the process-wide hive, opening it first, or again when RegistryHivePath() changed
    // (never while a RegistryTransaction is running). Throws HiveError when it can't be used.
    // A read snapshot of another reader than `snapshotReader` (nullptr: of any) is ended first.
    static Lock Acquire(const void* snapshotReader = nullptr);

    // Lets the following reads of `reader` share one read snapshot, starting one if needed. Does
    // nothing outside WAL mode or inside a RegistryTransaction.
    void ReadInSnapshot(const void* reader);
    // Ends the snapshot of `reader`, if it has one. Never throws; doesn't open the hive.
    static void EndSnapshotOf(const void* reader) noexcept;

    // Changes each time the file is (re)opened: key ids taken under another generation must not
    // be used.
    std::uint64_t Generation() const { return generation_; }

    // Key ids that OpenKey found by path (`path`: the base key's id and the folded names), so the
    // open-use-close pattern walks each path once per generation. A hit must still pass KeyAlive:
    // another program (or a rolled-back transaction) may have deleted the key since; an alive id
    // always names the same path (ids are never reused, keys never move).
    std::optional<std::int64_t> CachedKey(const std::string& path) const {
        if (keyCacheGeneration_ != generation_) return std::nullopt;
        const auto it = keyCache_.find(path);
        return it == keyCache_.end() ? std::nullopt : std::optional<std::int64_t>(it->second);
    }
    void CacheKey(const std::string& path, std::int64_t key) {
        if (keyCacheGeneration_ != generation_ || keyCache_.size() >= kMaxCachedKeys) keyCache_.clear();
        keyCacheGeneration_ = generation_;
        keyCache_[path] = key;
    }

    std::optional<std::int64_t> FindChild(std::int64_t parent, std::string_view name);
    std::int64_t CreateChild(std::int64_t parent, std::string_view name);  // or the existing one
    bool KeyAlive(std::int64_t key);
    std::vector<std::string> ChildNames(std::int64_t key);
    bool DeleteTree(std::int64_t key);  // the key, its subkeys and all their values

    std::optional<RegRawValue> ReadValue(std::int64_t key, std::string_view name);
    // Reads that see one state of the file: several values in one read transaction (or in the
    // one already running), and every value of a key in one statement.
    std::vector<std::optional<RegRawValue>> ReadValues(std::int64_t key, const std::vector<std::string>& names);
    void ForEachValue(std::int64_t key,
                      const std::function<void(std::string_view name, const RegValueView& value)>& visit);
    // False when the key no longer exists.
    bool WriteValue(std::int64_t key, std::string_view name, const RegRawValue& value);
    bool DeleteValue(std::int64_t key, std::string_view name);
    std::vector<std::string> ValueNames(std::int64_t key);

    // Groups several statements into one all-or-nothing write: a transaction of its own, or a
    // savepoint inside a running RegistryTransaction.
    class WriteGroup {
    public:
        explicit WriteGroup(Hive& hive);
        ~WriteGroup();
        WriteGroup(const WriteGroup&) = delete;
        WriteGroup& operator=(const WriteGroup&) = delete;
        void Commit();

    private:
        Hive& hive_;
        bool nested_;
        bool done_ = false;
    };

    // Moves whenever another connection (another program) commits a change: SQLite's data
    // version, and the generation, so that a hive opened afresh counts as changed.
    std::pair<std::uint64_t, std::int64_t> DataVersion();

    // The RegistryTransaction of the process.
    bool InTransaction() const { return inTransaction_; }
    void BeginTransaction();
    void CommitTransaction();
    void RollbackTransaction();

private:
    Hive() = default;
    ~Hive();
    static Hive& Instance();
    void CloseAtExit();
    void AbandonInheritedConnection();
    void Open(const std::string& path);
    void Close();
    void CreateOrCheckSchema(bool fileWasEmpty);
    void EndSnapshot();
    void CheckIntegrity();
    [[noreturn]] void Damaged();
    // The hive could not be read while its kind was being checked: why, naming the file.
    [[noreturn]] void CantRead();
    void Exec(const char* sql);
    sqlite3_stmt* Prepare(sqlite3_stmt*& slot, const char* sql);
    [[noreturn]] void Fail(const std::string& what);

    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::string path_;
    std::string damagedPath_;  // the hive found damaged in this process, refused from then on
    pid_t owner_ = 0;  // the process that opened db_
    std::uint64_t generation_ = 0;
    bool inTransaction_ = false;
    std::int64_t highestKeyId_ = 0;  // of the keys this connection made or found by creating
    bool walMode_ = false;
    const void* snapshotReader_ = nullptr;  // the reader whose snapshot is running, if any
    const void* lastReader_ = nullptr;      // the reader of the latest access, when it was a read
    std::chrono::steady_clock::time_point snapshotStart_;
    static constexpr std::size_t kMaxCachedKeys = 256;
    std::unordered_map<std::string, std::int64_t> keyCache_;  // see CachedKey
    std::uint64_t keyCacheGeneration_ = 0;

    struct Statements {
        sqlite3_stmt* findChild = nullptr;
        sqlite3_stmt* insertChild = nullptr;
        sqlite3_stmt* keyAlive = nullptr;
        sqlite3_stmt* childNames = nullptr;
        sqlite3_stmt* deleteTreeValues = nullptr;
        sqlite3_stmt* deleteTreeKeys = nullptr;
        sqlite3_stmt* readValue = nullptr;
        sqlite3_stmt* writeValue = nullptr;
        sqlite3_stmt* deleteValue = nullptr;
        sqlite3_stmt* valueNames = nullptr;
        sqlite3_stmt* allValues = nullptr;
        sqlite3_stmt* beginSnapshot = nullptr;
        sqlite3_stmt* endSnapshot = nullptr;
        sqlite3_stmt* dataVersion = nullptr;
    } st_;
};
