#pragma once
// TRegistry: access to the current user's registry hive with the semantics of the original
// run-time library's registry class. On Windows it is the real registry (UTF-16 at the edge); off
// Windows the hive is one SQLite file (see RegistryHivePath).
//
// Key paths use "\" as separator; a path that starts with "\" is relative to the root key,
// otherwise relative to the key currently open. A trailing "\" is ignored; an empty name inside a
// path, or a name longer than 255 characters, makes the path invalid. Key paths and value names
// are case-insensitive and keep the case first written: names compare by their upper-cased UTF-16
// units, as Windows compares them (the exact folding off Windows: RegistryName.h). Text is UTF-8
// here. The empty value name is the key's unnamed ("default") value.
//
// Failures of reads and writes raise Exception (platform/base/Exception.h) with these messages,
// "%s" being the value name:
//   "Failed to get data for '%s'"   missing value on an integer or Boolean read
//   "Invalid data type for '%s'"    value of the wrong type
//   "Failed to set data for '%s'"   a write that failed
//
// Off Windows, a hive that can't be used (missing folder rights, a file that is not our hive, a
// symbolic link in its place, busy beyond the time-out) makes OpenKey false, with OpenFailure()
// saying why, and every read fail with "Failed to get data for '%s'", ReadString included: an
// unreadable hive never passes for an empty one. A hive that SQLite finds
// damaged (checked each time the file is opened) is refused for good: OpenKey and every other call
// raise Exception("The settings hive <file> is damaged") and the file is left as it was.
//
// Access rights of the instance, as Windows applies them: value reads need KEY_QUERY_VALUE (without
// it a value reads as missing), writes and DeleteValue need KEY_SET_VALUE, GetKeyNames needs
// KEY_ENUMERATE_SUB_KEYS. Opening with canCreate creates missing keys whatever the mask.
//
// One instance is one open key; it is not shared between threads. Instances are cheap: the
// process opens the hive once and shares it, behind a mutex, so instances on different threads may
// be used at once. Every write is committed before the call returns. A key deleted (or a hive
// switched, see RegistryHivePath) under an open instance reads as empty and refuses writes.
// Off Windows, value reads that one instance makes one after another see one state of the hive
// (one SQLite read snapshot, never holding back another program's writer): a change another
// program commits meanwhile shows from the next operation of any other instance, from this
// instance's next write, other operation or CloseKey, and at the latest 20 ms after that first
// read. Changes of this process show at once. An idle instance keeps its snapshot until its next
// call or its end, which holds back the folding of the hive's write-ahead log: keep instances
// short-lived, as they are cheap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
// The predefined root-key handles, with the values the Windows API gives them. Off Windows only
// HKEY_CURRENT_USER is backed by a hive; opening below another root fails.
struct HKEY__;
using HKEY = HKEY__*;
#define HKEY_CLASSES_ROOT ((HKEY)(std::uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(std::uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(std::uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(std::uintptr_t)0x80000003u)

// Access rights, as the Windows API defines them.
constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr std::uint32_t KEY_NOTIFY = 0x0010;
constexpr std::uint32_t KEY_READ = 0x20019;
constexpr std::uint32_t KEY_WRITE = 0x20006;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Value types, as the Windows API numbers them.
constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_DWORD_BIG_ENDIAN = 5;
constexpr std::uint32_t REG_LINK = 6;
constexpr std::uint32_t REG_MULTI_SZ = 7;
constexpr std::uint32_t REG_QWORD = 11;
#endif

// A value as the registry holds it: its type and its data bytes exactly as Windows stores them
// (REG_SZ: UTF-16LE with the terminating zero; REG_DWORD: 4 bytes little-endian; others raw).
struct RegRawValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// A value's type and data bytes (as RegRawValue holds them), borrowed: valid only as long as what
// they were taken from.
struct RegValueView {
    std::uint32_t type = 0;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};
inline RegValueView ViewOf(const RegRawValue& value) { return {value.type, value.data.data(), value.data.size()}; }

// The readings that ReadString, ReadInteger and ReadIntegerIfStored make of a value, for values
// read together (ReadRawValues, ForEachValue). `value` is nullptr for a missing value; `name` is
// the one their messages give.
std::string RegistryTextOf(const RegValueView* value, const std::string& name);
// RegistryTextOf's text where it gives one; nothing where it fails (a value of another type),
// for readers of many values that build a value's name only for its message.
std::optional<std::string> RegistryTextIfText(const RegValueView* value);
std::int32_t RegistryIntegerOf(const RegValueView* value, const std::string& name);
std::optional<std::int32_t> RegistryIntegerIfStoredOf(const RegValueView* value);

class TRegistry {
public:
    explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
    virtual ~TRegistry();  // closes the key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const;
    void SetRootKey(HKEY root);  // closes an open key

    // Opens `key` (see the path rule above), creating missing keys when canCreate. False when the
    // key is missing (and not created) or can't be opened; the hive's own failures also give false.
    bool OpenKey(const std::string& key, bool canCreate);
    // Why the latest OpenKey gave false when the store itself failed: off Windows the hive's
    // failure, naming its file; on Windows the system's reason. Empty after a success, and when
    // the key was merely missing (or the path invalid).
    const std::string& OpenFailure() const;
    void CloseKey();
    bool HasCurrentKey() const;
    std::string CurrentPath() const;  // path of the open key below the root, without leading "\"

    // A missing value, or one holding no data, reads as ""; a value that is not REG_SZ or
    // REG_EXPAND_SZ fails with "Invalid data type"; the text is cut at its first NUL.
    std::string ReadString(const std::string& name);
    void WriteString(const std::string& name, const std::string& value);  // REG_SZ
    std::int32_t ReadInteger(const std::string& name);                    // needs REG_DWORD
    // The integer ReadInteger would read; nothing where it would fail for a missing value or one
    // of another kind. Raises as ReadInteger does only when the store can't be read. For values
    // that are often missing: no exception is thrown and caught for each.
    std::optional<std::int32_t> ReadIntegerIfStored(const std::string& name);
    void WriteInteger(const std::string& name, std::int32_t value);       // REG_DWORD
    bool ReadBool(const std::string& name);                               // non-zero is true
    void WriteBool(const std::string& name, bool value);                  // 1 or 0
    // False when there was no such value (or no right to delete it). Off Windows, a hive that can't
    // be written raises Exception instead of passing for a missing value.
    bool DeleteValue(const std::string& name);
    bool ValueExists(const std::string& name);

    // Beyond the original class: what an administrator's tool needs.
    // Paths as for OpenKey. Off Windows these raise Exception when the hive can't be read.
    bool KeyExists(const std::string& key);
    // With all its subkeys and values; false when missing. Never the root or the open key itself
    // (an empty path).
    bool DeleteKey(const std::string& key);
    std::vector<std::string> GetKeyNames();    // subkeys of the open key, as written, in name order
    std::vector<std::string> GetValueNames();  // values of the open key, as written, oldest first
                                               // off Windows (Windows gives its own order)
    std::optional<RegRawValue> ReadRaw(const std::string& name);
    void WriteRaw(const std::string& name, const RegRawValue& value);

    // Reads that see one state of the key. Off Windows each is one read of the hive, whatever
    // another program or thread writes meanwhile; on Windows, which has no such read, a writer may
    // change values between (or, while enumerating, during) them. Failures as for ReadRaw.
    // The values named, in their order (nothing for a missing one).
    std::vector<std::optional<RegRawValue>> ReadRawValues(const std::vector<std::string>& names);
    // Every value of the open key, in GetValueNames' order: `visit` gets the name as written and
    // the data, valid during the call only. `visit` must not use the registry (off Windows the
    // hive stays locked meanwhile). Nothing without KEY_QUERY_VALUE; off Windows raises Exception
    // when the hive can't be read.
    void ForEachValue(const std::function<void(std::string_view name, const RegValueView& value)>& visit);

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// Runs a group of changes all-or-nothing: off Windows one SQLite transaction over the hive, which
// Commit() makes durable and the destructor rolls back when Commit() was not reached. On Windows
// the changes apply as they are made and the destructor without Commit() undoes them (an undo
// journal of what they replaced; other programs see the changes meanwhile), and the transactions
// of the session's programs follow one another (a named mutex; a start waits at most 5 s for it,
// as off Windows for a busy hive, then raises Exception). One transaction at a time per process
// (a second one raises Exception); registry instances used meanwhile take part.
// Tells whether another program changed the settings since the last look: cheap enough to ask
// before every write. Off Windows it watches the whole hive (SQLite's data version on the
// process's connection, which this process's own writes leave alone; a hive opened afresh, as
// when RegistryHivePath() changed, counts as a change). On Windows it watches `key` below
// HKEY_CURRENT_USER and its subkeys (RegNotifyChangeKeyValue), creating the key when missing, and
// there this process's own changes count too. A store that can't be read reports no change. One
// thread at a time.
class RegistryChangeWatch {
public:
    explicit RegistryChangeWatch(const std::string& key);
    ~RegistryChangeWatch();
    RegistryChangeWatch(const RegistryChangeWatch&) = delete;
    RegistryChangeWatch& operator=(const RegistryChangeWatch&) = delete;
    // True once for the changes made since the previous call (or since the watch was made).
    bool Changed();

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction&) = delete;
    RegistryTransaction& operator=(const RegistryTransaction&) = delete;
    void Commit();

private:
    bool done_ = false;
};

#ifdef _WIN32
// Makes the existing key `path` (below the real HKEY_CURRENT_USER, "\"-separated; empty for the
// real one itself again) stand for HKEY_CURRENT_USER in this process from now on: every later
// access to the current user's hive, the settings folder's included, lands below it, and only
// programs on the same key share a transaction's mutex. Other processes keep the real one. The
// reason when the key can't be opened or stand in, and then nothing changed; nothing once it does.
std::optional<std::string> StandInForCurrentUser(const std::string& path);
#else
// Where the current user's hive lives: $BS2_REGISTRY when set and not empty, else
// ${XDG_CONFIG_HOME:-$HOME/.config}/korvix-bs2/hkcu.db. The hive is opened again whenever this path
// changes, so a test that points BS2_REGISTRY at a new file gets a new, empty hive.
std::string RegistryHivePath();
#endif
