#include "platform/registry/Hive_posix.h"

#include "platform/registry/RegistryName.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
constexpr std::uint32_t kApplicationId = 0x4B425332;  // "KBS2"
constexpr std::int64_t kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMaxValueBytes = 512u << 20;  // keeps sizes within SQLite's int lengths

std::uint32_t BigEndian32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::string Errno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the missing folders above the hive at `path`, each owner-only. Existing folders are
// left as they are.
void MakeParentFolders(const std::string& path) {
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string folder = path.substr(0, pos);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw HiveError("can't create the settings hive " + path + ": " +
                            Errno("can't create the folder", folder));
    }
}

// The hive file itself is never reached through a symbolic link (the folders on the way may be
// links): a link would make whatever file it points at the hive, and tighten that file's mode.
[[noreturn]] void RefuseLink(const std::string& path) {
    throw HiveError("The settings hive " + path + " is a symbolic link, which is never followed");
}

void RefuseIfLink(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) RefuseLink(path);
}

// Takes away every right of group and others from a file or folder the user owns. A failure
// leaves the mode as it was: a mode we can't change is no reason to refuse the settings.
void TightenToOwnerOnly(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) return;
    if ((st.st_mode & 077) != 0) (void)fchmod(fd, st.st_mode & 0700);
}

// The -wal or -shm file beside a hive, when there is one: never through a symbolic link, never
// anything but a plain file.
void TightenSideFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) TightenToOwnerOnly(fd);
    ::close(fd);
}

void TightenFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    TightenToOwnerOnly(fd);
    ::close(fd);
}

struct HeaderCheck {
    bool empty = false;  // a hive still to be made
    bool ours = false;   // the header names a hive of ours
};

// Looks at the file's header without SQLite, so that a file plainly of another program or of a
// newer version is refused before SQLite touches it. A short or unrecognised header is left for
// SQLite to judge under its locks: another program may be writing the first pages of a new hive
// right now. A file that is (or is to become) a hive of ours is made owner-only here, before
// SQLite opens it and gives a new -wal or -shm file the same mode.
HeaderCheck CheckHeader(const std::string& path) {
    // Not blocking: a FIFO in its place must not hold the process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ELOOP) RefuseLink(path);
    if (fd < 0) throw HiveError(Errno("can't read the settings hive", path));
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw HiveError("The settings hive " + path + " is not a plain file");
    }
    std::array<unsigned char, 100> header{};
    ssize_t got = 0;
    while (got < static_cast<ssize_t>(header.size())) {
        const ssize_t n = ::read(fd, header.data() + got, header.size() - static_cast<std::size_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
    }
    HeaderCheck result;
    static const char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
    if (got == 0) {
        result.empty = true;
    } else if (got == static_cast<ssize_t>(header.size()) && std::memcmp(header.data(), kMagic, sizeof kMagic) == 0) {
        const std::uint32_t appId = BigEndian32(header.data() + 68);
        const std::uint32_t version = BigEndian32(header.data() + 60);
        if (appId != kApplicationId && appId != 0) {
            ::close(fd);
            throw HiveError(path + " is not a settings hive");
        }
        if (appId == kApplicationId && version > kSchemaVersion) {
            ::close(fd);
            throw HiveError(path + " is a settings hive of a newer version");
        }
        result.ours = appId == kApplicationId;
    }
    if (result.empty || result.ours) TightenToOwnerOnly(fd);
    ::close(fd);
    return result;
}

// This process's id. getpid() is a system call every time, and every settings access asks
// (a forked child must not use its parent's connection); the id changes only in a forked child.
pid_t ThisProcess() {
    static pid_t pid = [] {
        pthread_atfork(nullptr, nullptr, +[] { pid = getpid(); });
        return getpid();
    }();
    return pid;
}

// Resets a statement and clears its bindings when the scope ends.
class Use {
public:
    explicit Use(sqlite3_stmt* st) : st_(st) {}
    ~Use() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return st_; }

private:
    sqlite3_stmt* st_;
};

void BindText(sqlite3_stmt* st, int index, std::string_view text) {
    sqlite3_bind_text(st, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* st, int column) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st, column))) : std::string();
}
}  // namespace

Hive& Hive::Instance() {
    // Never destroyed, so that statics torn down late may still use it; the connection itself is
    // closed at exit (and reopened should anything write after that).
    static Hive* const hive = [] {
        auto* h = new Hive();
        std::atexit([] { Instance().CloseAtExit(); });
        return h;
    }();
    return *hive;
}

Hive::Lock Hive::Acquire(const void* snapshotReader) {
    Hive& hive = Instance();
    std::unique_lock<std::mutex> lock(hive.mutex_);
    if (hive.db_ && hive.owner_ != ThisProcess()) {
        // A forked child must not use its parent's connection, nor close it: forget it.
        hive.AbandonInheritedConnection();
    }
    if (snapshotReader == nullptr || snapshotReader != hive.lastReader_) hive.lastReader_ = nullptr;
    if (hive.snapshotReader_ && (snapshotReader == nullptr || snapshotReader != hive.snapshotReader_ ||
                                 std::chrono::steady_clock::now() - hive.snapshotStart_ >= kSnapshotMaxAge))
        hive.EndSnapshot();
    if (!hive.inTransaction_) {
        const std::string path = RegistryHivePath();
        if (!path.empty() && path == hive.damagedPath_) {
            if (hive.db_) hive.Close();
            throw HiveDamaged(path);
        }
        if (!hive.db_ || path != hive.path_) {
            hive.Close();
            hive.Open(path);
        }
    }
    return Lock(std::move(lock), &hive);
}

void Hive::ReadInSnapshot(const void* reader) {
    if (!walMode_ || inTransaction_ || !reader) return;
    // SQLite leaves a transaction by itself after some errors: then a new one is due.
    if (snapshotReader_ == reader && !sqlite3_get_autocommit(db_)) return;
    snapshotReader_ = nullptr;
    if (lastReader_ != reader) {
        lastReader_ = reader;  // a lone read needs no snapshot
        return;
    }
    if (!sqlite3_get_autocommit(db_)) return;
    // Deferred: no lock is taken until the next read, and that one is a WAL read lock, which
    // never waits for or holds back a writer. Should it not start, reads go on one by one.
    Prepare(st_.endSnapshot, "COMMIT");
    sqlite3_stmt* begin = Prepare(st_.beginSnapshot, "BEGIN");
    const int rc = sqlite3_step(begin);
    sqlite3_reset(begin);
    if (rc == SQLITE_DONE) {
        snapshotReader_ = reader;
        snapshotStart_ = std::chrono::steady_clock::now();
    }
}

void Hive::EndSnapshotOf(const void* reader) noexcept {
    Hive& hive = Instance();
    std::lock_guard<std::mutex> lock(hive.mutex_);
    if (!reader) return;
    if (hive.lastReader_ == reader) hive.lastReader_ = nullptr;  // its address may be reused
    if (hive.snapshotReader_ == reader && hive.db_ && hive.owner_ == ThisProcess()) hive.EndSnapshot();
}

void Hive::EndSnapshot() {
    snapshotReader_ = nullptr;
    if (!db_ || sqlite3_get_autocommit(db_)) return;
    // Nothing was written in it: COMMIT only releases the read lock.
    int rc = SQLITE_ERROR;
    if (st_.endSnapshot) {
        rc = sqlite3_step(st_.endSnapshot);
        sqlite3_reset(st_.endSnapshot);
    }
    if (rc != SQLITE_DONE) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Hive::CloseAtExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (db_ && owner_ == ThisProcess()) {
        if (inTransaction_) RollbackTransaction();
        Close();
    }
}

void Hive::AbandonInheritedConnection() {
    st_ = Statements{};
    db_ = nullptr;
    path_.clear();
    inTransaction_ = false;
    snapshotReader_ = nullptr;
    lastReader_ = nullptr;
    ++generation_;
}

Hive::~Hive() { Close(); }

void Hive::Close() {
    for (sqlite3_stmt** slot : {&st_.findChild, &st_.insertChild, &st_.keyAlive, &st_.childNames,
                                &st_.deleteTreeValues, &st_.deleteTreeKeys, &st_.readValue,
                                &st_.writeValue, &st_.deleteValue, &st_.valueNames, &st_.allValues, &st_.beginSnapshot,
                                &st_.endSnapshot, &st_.dataVersion}) {
        sqlite3_finalize(*slot);
        *slot = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);  // rolls back a running read snapshot
    db_ = nullptr;
    path_.clear();
    walMode_ = false;
    snapshotReader_ = nullptr;
    lastReader_ = nullptr;
}

void Hive::Open(const std::string& path) {
    if (path.empty()) throw HiveError("no settings hive: neither BS2_REGISTRY nor HOME is set");
    ++generation_;
    highestKeyId_ = 0;
    RefuseIfLink(path);
    MakeParentFolders(path);
    // Created here rather than by SQLite so that it is owner-only from the first byte; SQLite
    // gives its -wal and -shm files the same mode. O_EXCL never follows a link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    else if (errno != EEXIST)
        throw HiveError(Errno("can't create the settings hive", path));
    if (path == DefaultRegistryHivePath()) TightenFolder(path.substr(0, path.rfind('/')));
    const HeaderCheck header = CheckHeader(path);
    if (header.ours) {
        TightenSideFile(path + "-wal");
        TightenSideFile(path + "-shm");
    }
    const bool empty = header.empty;

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw HiveError("can't open the settings hive " + path + ": " + message);
    }
    db_ = db;
    path_ = path;
    owner_ = ThisProcess();
    try {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        sqlite3_extended_result_codes(db_, 1);
        Exec("PRAGMA foreign_keys=ON");
        CreateOrCheckSchema(empty);
        CheckIntegrity();
        // Only now, on a file known to be ours: WAL lets two programs share the hive (should
        // another program hold the file too long for the switch, this run stays in rollback mode:
        // slower to share, equally safe).
        sqlite3_stmt* mode = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode, nullptr) == SQLITE_OK &&
            sqlite3_step(mode) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(mode, 0));
            walMode_ = text && std::strcmp(text, "wal") == 0;
        }
        sqlite3_finalize(mode);
        // Durability of a commit. In WAL mode NORMAL syncs at checkpoints, not at every commit: a
        // crash or kill of any program loses nothing (the commit is in the WAL file), and a power
        // cut keeps the file consistent but may lose the last moments of writes. That is what the
        // Windows registry gives (it flushes lazily), and it spares every keystroke a disk sync.
        // A rollback journal with NORMAL could corrupt the file on a power cut: FULL there.
        Exec(walMode_ ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    } catch (...) {
        Close();
        throw;
    }
}

void Hive::CreateOrCheckSchema(bool fileWasEmpty) {
    const auto pragma = [this](const char* sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) CantRead();
        std::int64_t value = 0;
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW) CantRead();
        return value;
    };
    // Under the write lock an empty file already counts one page, so there "empty" means no
    // schema at all; before it, only a file without pages is empty.
    const auto check = [&](bool locked) {
        const auto appId = static_cast<std::uint32_t>(pragma("PRAGMA application_id"));
        const std::int64_t version = pragma("PRAGMA user_version");
        const std::int64_t empty = locked ? pragma("SELECT count(*) = 0 FROM sqlite_master")
                                          : pragma("PRAGMA page_count") == 0;
        if (appId == 0 && empty) return false;  // ours to make
        if (appId != kApplicationId) throw HiveError(path_ + " is not a settings hive");
        if (version > kSchemaVersion) throw HiveError(path_ + " is a settings hive of a newer version");
        if (version != kSchemaVersion ||
            pragma("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('keys','vals')") != 2)
            Damaged();
        return true;
    };
    // The reads of one check must see one state of the file, not a hive half-way through being
    // made by another program: they share one read transaction.
    Exec("BEGIN");
    bool ours = false;
    try {
        ours = check(false);
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    Exec("COMMIT");
    if (ours) return;
    if (!fileWasEmpty) throw HiveError(path_ + " is not a settings hive");
    // Another program may be making the same hive: decide again under the write lock.
    Exec("BEGIN IMMEDIATE");
    try {
        if (!check(true)) {
            Exec("CREATE TABLE keys("
                 " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " parent INTEGER NOT NULL,"
                 " name TEXT NOT NULL,"
                 " folded TEXT NOT NULL,"
                 " UNIQUE(parent, folded))");
            Exec("CREATE TABLE vals("
                 " key INTEGER NOT NULL REFERENCES keys(id),"
                 " name TEXT NOT NULL,"
                 " folded TEXT NOT NULL,"
                 " type INTEGER NOT NULL,"
                 " data BLOB NOT NULL,"
                 " UNIQUE(key, folded))");
            Exec("INSERT INTO keys(id, parent, name, folded) VALUES(1, 0, '', '')");
            Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        }
        Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Hive::CheckIntegrity() {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &raw, nullptr) != SQLITE_OK) Fail("can't check the hive");
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW) Fail("can't check the hive");
    if (ColumnText(st.get(), 0) != "ok") Damaged();
}

void Hive::Damaged() {
    damagedPath_ = path_;
    if (inTransaction_) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_ = false;
    }
    // Closing would fold a non-empty write-ahead log into the damaged file: leave both as they are.
    struct stat wal {};
    if (db_ && stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0)
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    throw HiveDamaged(path_);
}

void Hive::CantRead() {
    const int code = sqlite3_extended_errcode(db_);
    if ((code & 0xFF) == SQLITE_NOTADB) throw HiveError(path_ + " is not a settings hive");
    if ((code & 0xFF) == SQLITE_CORRUPT) Damaged();
    std::string message = "can't read the settings hive " + path_ + ": " + sqlite3_errmsg(db_);
    // A hive in write-ahead mode needs its -shm file beside it, which SQLite can't make there.
    const std::string folder = FolderOf(path_);
    if (((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_CANTOPEN) && access(folder.c_str(), W_OK) != 0)
        message += " (its folder " + folder + " is read-only)";
    throw HiveError(message);
}

void Hive::Exec(const char* sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        if ((rc & 0xFF) == SQLITE_CORRUPT) Damaged();
        throw HiveError("settings hive " + path_ + ": " + message);
    }
}

void Hive::Fail(const std::string& what) {
    if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_CORRUPT) Damaged();
    throw HiveError(what + " (" + path_ + "): " + sqlite3_errmsg(db_));
}

sqlite3_stmt* Hive::Prepare(sqlite3_stmt*& slot, const char* sql) {
    if (!slot && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &slot, nullptr) != SQLITE_OK)
        Fail("can't prepare a hive statement");
    return slot;
}

std::optional<std::int64_t> Hive::FindChild(std::int64_t parent, std::string_view name) {
    Use st(Prepare(st_.findChild, "SELECT id FROM keys WHERE parent=?1 AND folded=?2"));
    sqlite3_bind_int64(*st, 1, parent);
    BindText(*st, 2, FoldRegistryName(name));
    const int rc = sqlite3_step(*st);
    if (rc == SQLITE_ROW) return sqlite3_column_int64(*st, 0);
    if (rc != SQLITE_DONE) Fail("can't read a key");
    return std::nullopt;
}

std::int64_t Hive::CreateChild(std::int64_t parent, std::string_view name) {
    {
        Use st(Prepare(st_.insertChild,
                       "INSERT INTO keys(parent, name, folded) VALUES(?1, ?2, ?3)"
                       " ON CONFLICT(parent, folded) DO NOTHING"));
        sqlite3_bind_int64(*st, 1, parent);
        BindText(*st, 2, name);
        BindText(*st, 3, FoldRegistryName(name));
        if (sqlite3_step(*st) != SQLITE_DONE) Fail("can't create a key");
    }
    if (auto id = FindChild(parent, name)) {
        if (*id > highestKeyId_) highestKeyId_ = *id;
        return *id;
    }
    Fail("can't create a key");
}

bool Hive::KeyAlive(std::int64_t key) {
    Use st(Prepare(st_.keyAlive, "SELECT 1 FROM keys WHERE id=?1"));
    sqlite3_bind_int64(*st, 1, key);
    const int rc = sqlite3_step(*st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("can't read a key");
    return rc == SQLITE_ROW;
}

std::vector<std::string> Hive::ChildNames(std::int64_t key) {
    Use st(Prepare(st_.childNames, "SELECT name FROM keys WHERE parent=?1 ORDER BY folded"));
    sqlite3_bind_int64(*st, 1, key);
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) names.push_back(ColumnText(*st, 0));
    if (rc != SQLITE_DONE) Fail("can't list keys");
    return names;
}

bool Hive::DeleteTree(std::int64_t key) {
    if (key == kRootKey || !KeyAlive(key)) return false;
    static constexpr const char* kTree =
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN tree t ON k.parent=t.id) ";
    WriteGroup group(*this);
    for (sqlite3_stmt** slot : {&st_.deleteTreeValues, &st_.deleteTreeKeys}) {
        const std::string sql = std::string(kTree) + (slot == &st_.deleteTreeValues
                                                          ? "DELETE FROM vals WHERE key IN tree"
                                                          : "DELETE FROM keys WHERE id IN tree");
        Use st(Prepare(*slot, sql.c_str()));
        sqlite3_bind_int64(*st, 1, key);
        if (sqlite3_step(*st) != SQLITE_DONE) Fail("can't delete a key");
    }
    group.Commit();
    return true;
}

std::optional<RegRawValue> Hive::ReadValue(std::int64_t key, std::string_view name) {
    Use st(Prepare(st_.readValue, "SELECT type, data FROM vals WHERE key=?1 AND folded=?2"));
    sqlite3_bind_int64(*st, 1, key);
    BindText(*st, 2, FoldRegistryName(name));
    const int rc = sqlite3_step(*st);
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) Fail("can't read a value");
    RegRawValue value;
    value.type = static_cast<std::uint32_t>(sqlite3_column_int64(*st, 0));
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(*st, 1));
    const int size = sqlite3_column_bytes(*st, 1);
    if (bytes && size > 0) value.data.assign(bytes, bytes + size);
    return value;
}

std::vector<std::optional<RegRawValue>> Hive::ReadValues(std::int64_t key, const std::vector<std::string>& names) {
    std::vector<std::optional<RegRawValue>> values;
    values.reserve(names.size());
    // Inside a running transaction (a snapshot, a RegistryTransaction) the reads share it already.
    const bool own = names.size() > 1 && sqlite3_get_autocommit(db_);
    if (own) {
        Prepare(st_.endSnapshot, "COMMIT");
        sqlite3_stmt* begin = Prepare(st_.beginSnapshot, "BEGIN");
        const int rc = sqlite3_step(begin);
        sqlite3_reset(begin);
        if (rc != SQLITE_DONE) Fail("can't start a read");
    }
    try {
        for (const std::string& name : names) values.push_back(ReadValue(key, name));
    } catch (...) {
        if (own) EndSnapshot();
        throw;
    }
    if (own) EndSnapshot();
    return values;
}

void Hive::ForEachValue(std::int64_t key,
                        const std::function<void(std::string_view name, const RegValueView& value)>& visit) {
    // A scan of the table in its own (rowid, so GetValueNames') order: a settings hive is mostly the
    // values of one program's folder, and the scan reads them in file order where the index would
    // look each one up and sort them after.
    Use st(Prepare(st_.allValues, "SELECT name, type, data FROM vals NOT INDEXED WHERE key=?1"));
    sqlite3_bind_int64(*st, 1, key);
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(*st, 0));
        const auto nameSize = static_cast<std::size_t>(sqlite3_column_bytes(*st, 0));
        RegValueView value;
        value.type = static_cast<std::uint32_t>(sqlite3_column_int64(*st, 1));
        value.data = static_cast<const std::uint8_t*>(sqlite3_column_blob(*st, 2));
        value.size = static_cast<std::size_t>(sqlite3_column_bytes(*st, 2));
        visit(std::string_view(name ? name : "", name ? nameSize : 0), value);
    }
    if (rc != SQLITE_DONE) Fail("can't list values");
}

bool Hive::WriteValue(std::int64_t key, std::string_view name, const RegRawValue& value) {
    if (value.data.size() > kMaxValueBytes) return false;
    Use st(Prepare(st_.writeValue,
                   "INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                   " ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data"));
    sqlite3_bind_int64(*st, 1, key);
    BindText(*st, 2, name);
    BindText(*st, 3, FoldRegistryName(name));
    sqlite3_bind_int64(*st, 4, value.type);
    if (value.data.empty())
        sqlite3_bind_zeroblob(*st, 5, 0);  // a NULL would break NOT NULL
    else
        sqlite3_bind_blob(*st, 5, value.data.data(), static_cast<int>(value.data.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(*st);
    if (rc == SQLITE_CONSTRAINT_FOREIGNKEY) return false;  // the key was deleted meanwhile
    if (rc != SQLITE_DONE) Fail("can't write a value");
    return true;
}

bool Hive::DeleteValue(std::int64_t key, std::string_view name) {
    Use st(Prepare(st_.deleteValue, "DELETE FROM vals WHERE key=?1 AND folded=?2"));
    sqlite3_bind_int64(*st, 1, key);
    BindText(*st, 2, FoldRegistryName(name));
    if (sqlite3_step(*st) != SQLITE_DONE) Fail("can't delete a value");
    return sqlite3_changes(db_) > 0;
}

std::vector<std::string> Hive::ValueNames(std::int64_t key) {
    Use st(Prepare(st_.valueNames, "SELECT name FROM vals WHERE key=?1 ORDER BY rowid"));
    sqlite3_bind_int64(*st, 1, key);
    std::vector<std::string> names;
    int rc;
    while ((rc = sqlite3_step(*st)) == SQLITE_ROW) names.push_back(ColumnText(*st, 0));
    if (rc != SQLITE_DONE) Fail("can't list values");
    return names;
}

std::pair<std::uint64_t, std::int64_t> Hive::DataVersion() {
    Use st(Prepare(st_.dataVersion, "PRAGMA data_version"));
    if (sqlite3_step(*st) != SQLITE_ROW) Fail("can't read the hive's version");
    return {generation_, sqlite3_column_int64(*st, 0)};
}

Hive::WriteGroup::WriteGroup(Hive& hive) : hive_(hive), nested_(hive.inTransaction_) {
    // IMMEDIATE takes the write lock up front (waiting up to the busy time-out), so a group never
    // fails half-way because another program wrote first.
    hive_.Exec(nested_ ? "SAVEPOINT write_group" : "BEGIN IMMEDIATE");
}

Hive::WriteGroup::~WriteGroup() {
    if (done_) return;
    sqlite3_exec(hive_.db_, nested_ ? "ROLLBACK TO write_group; RELEASE write_group" : "ROLLBACK",
                 nullptr, nullptr, nullptr);
}

void Hive::WriteGroup::Commit() {
    hive_.Exec(nested_ ? "RELEASE write_group" : "COMMIT");
    done_ = true;
}

void Hive::BeginTransaction() {
    if (inTransaction_) throw HiveError("a settings transaction is already running");
    EndSnapshot();  // Acquire already did; a transaction must never start inside a snapshot
    Exec("BEGIN IMMEDIATE");
    inTransaction_ = true;
}

void Hive::CommitTransaction() {
    Exec("COMMIT");
    inTransaction_ = false;
}

void Hive::RollbackTransaction() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    // The rollback also undid the id counter, so ids that instances of this process may still
    // hold for keys made inside it would be handed out again: move the counter past them. Should
    // that fail, every id taken so far is declared stale instead.
    const std::string bump = "UPDATE sqlite_sequence SET seq=max(seq, " + std::to_string(highestKeyId_) +
                             ") WHERE name='keys'";
    if (sqlite3_exec(db_, bump.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ++generation_;
}
