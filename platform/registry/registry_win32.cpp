// TRegistry on Windows: the real registry API, with UTF-16 at the edge. The typed reads and
// writes are in RegistryValues.cpp.
//
// The registry has no transactions we can use everywhere (Wine has none at all), so a
// RegistryTransaction is an undo journal: while one runs, every change any instance of this
// process makes first records what it replaces, and a transaction that ends without Commit()
// puts it all back, newest first. Transactions of different processes of the user's session
// follow one another (a named mutex); changes made outside a transaction are not isolated.

#include "platform/registry/Registry.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/RegistryPath.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

namespace {
std::wstring Wide(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());  // wchar_t is one UTF-16 unit on Windows
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// The system's text for a registry error code, without its line end.
std::string SystemMessage(LONG rc) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(rc), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? Narrow(text, length) : std::string();
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(rc) : message;
}

bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

std::string WithoutLeadingSlash(const std::string& key) { return IsRelative(key) ? key : key.substr(1); }

// A key opened for one call, closed with the object.
class ScopedKey {
public:
    ScopedKey() = default;
    ~ScopedKey() {
        if (key_) RegCloseKey(key_);
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;
    bool Open(HKEY base, const std::wstring& path, REGSAM access) {
        return RegOpenKeyExW(base, path.c_str(), 0, access, &key_) == ERROR_SUCCESS;
    }
    bool Create(HKEY base, const std::wstring& path) {
        return RegCreateKeyExW(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &key_, nullptr) == ERROR_SUCCESS;
    }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

std::optional<RegRawValue> QueryValue(HKEY key, const std::wstring& name, LONG& rc) {
    RegRawValue value;
    DWORD type = 0;
    DWORD size = 0;
    rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        value.data.resize(size);
        rc = RegQueryValueExW(key, name.c_str(), nullptr, &type, size ? value.data.data() : nullptr, &size);
        if (rc == ERROR_SUCCESS) {  // the value may have shrunk between the two calls
            value.data.resize(size);
            value.type = type;
            return value;
        }
    }
    return std::nullopt;
}

LONG SetValue(HKEY key, const std::wstring& name, const RegRawValue& value) {
    return RegSetValueExW(key, name.c_str(), 0, value.type, value.data.empty() ? nullptr : value.data.data(),
                          static_cast<DWORD>(value.data.size()));
}

std::vector<std::wstring> SubkeyNames(HKEY key) {
    std::vector<std::wstring> names;
    wchar_t buffer[kMaxKeyNameUnits + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(buffer));
        if (RegEnumKeyExW(key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(buffer, length);
    }
    return names;
}

std::vector<std::wstring> ValueNames(HKEY key) {
    std::vector<std::wstring> names;
    std::wstring buffer(16384, L'\0');  // a value name has at most 16383 characters
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (RegEnumValueW(key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(buffer.data(), length);
    }
    return names;
}

// A key with everything below it, as a deletion takes it away.
struct KeyTree {
    std::wstring name;
    std::vector<std::pair<std::wstring, RegRawValue>> values;
    std::vector<KeyTree> subkeys;
};

KeyTree ReadTree(HKEY key, std::wstring name) {
    KeyTree tree{std::move(name), {}, {}};
    LONG rc = 0;
    for (const std::wstring& value : ValueNames(key))
        if (auto raw = QueryValue(key, value, rc)) tree.values.emplace_back(value, std::move(*raw));
    for (const std::wstring& sub : SubkeyNames(key)) {
        ScopedKey child;
        if (child.Open(key, sub, KEY_READ)) tree.subkeys.push_back(ReadTree(child.get(), sub));
    }
    return tree;
}

void WriteTree(HKEY parent, const KeyTree& tree) {
    ScopedKey key;
    if (!key.Create(parent, tree.name)) return;
    for (const auto& [name, value] : tree.values) SetValue(key.get(), name, value);
    for (const KeyTree& sub : tree.subkeys) WriteTree(key.get(), sub);
}

// What one change replaced. `path` is the key's path below `root`.
struct UndoStep {
    enum class Kind { Value, CreatedKey, DeletedTree } kind;
    HKEY root;
    std::wstring path;
    std::wstring valueName;              // Value
    std::optional<RegRawValue> previous;  // Value: nullopt when there was none
    KeyTree tree;                         // DeletedTree: name is the last name of `path`
};

void Undo(const UndoStep& step) {
    switch (step.kind) {
    case UndoStep::Kind::Value: {
        ScopedKey key;
        if (!key.Create(step.root, step.path)) return;
        if (step.previous)
            SetValue(key.get(), step.valueName, *step.previous);
        else
            RegDeleteValueW(key.get(), step.valueName.c_str());
        return;
    }
    case UndoStep::Kind::CreatedKey:
        RegDeleteTreeW(step.root, step.path.c_str());  // the key itself too
        return;
    case UndoStep::Kind::DeletedTree: {
        const std::size_t cut = step.path.rfind(L'\\');
        ScopedKey parent;
        if (cut == std::wstring::npos) {
            WriteTree(step.root, step.tree);
        } else if (parent.Create(step.root, step.path.substr(0, cut))) {
            WriteTree(parent.get(), step.tree);
        }
        return;
    }
    }
}

// The process's one undo journal. Any thread may record; the steps are applied in reverse order.
class UndoJournal {
public:
    static UndoJournal& Instance() {
        static UndoJournal journal;
        return journal;
    }
    void Begin() {
        std::lock_guard lock(mutex_);
        if (active_)
            throw Exception("Failed to start a settings transaction: a settings transaction is already running");
        active_ = true;
        steps_.clear();
    }
    bool Active() {
        std::lock_guard lock(mutex_);
        return active_;
    }
    void Record(UndoStep step) {
        std::lock_guard lock(mutex_);
        if (active_) steps_.push_back(std::move(step));
    }
    void Commit() {
        std::lock_guard lock(mutex_);
        active_ = false;
        steps_.clear();
    }
    void RollBack() {
        std::vector<UndoStep> steps;
        {
            std::lock_guard lock(mutex_);
            active_ = false;
            steps.swap(steps_);
        }
        for (auto step = steps.rbegin(); step != steps.rend(); ++step) Undo(*step);
    }

private:
    std::mutex mutex_;
    bool active_ = false;
    std::vector<UndoStep> steps_;
};

// What HKEY_CURRENT_USER stands for in this process (StandInForCurrentUser): the path of a key
// below the real one, empty for the real one itself.
struct CurrentUserStandIn {
    static CurrentUserStandIn& Instance() {
        static CurrentUserStandIn standIn;
        return standIn;
    }
    std::mutex mutex;
    std::wstring path;
};

// The name of the mutex of the transactions on the hive HKEY_CURRENT_USER stands for: programs
// on the same hive share it, programs on different ones (tests with hives of their own) don't.
std::wstring TransactionMutexName() {
    auto& standIn = CurrentUserStandIn::Instance();
    std::lock_guard lock(standIn.mutex);
    std::wstring name = L"Local\\OrmelDoorOpener.SettingsTransaction";
    if (standIn.path.empty()) return name;
    std::wstring folded = standIn.path;  // key names compare upper-cased
    CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: a name of bounded length, free of "\"
    for (const wchar_t unit : folded) {
        hash ^= static_cast<std::uint16_t>(unit);
        hash *= 1099511628211ull;
    }
    name += L'.';
    for (int shift = 60; shift >= 0; shift -= 4) name += L"0123456789abcdef"[(hash >> shift) & 0xF];
    return name;
}

// Held while a transaction runs, by whichever program runs one on the same hive, so the
// transactions of different programs follow one another (as SQLite's write lock makes them off
// Windows): one program's read-then-write never interleaves with another's renumbering. Taken and
// given back on the transaction's thread (a mutex belongs to a thread).
class SessionTransactionLock {
public:
    static SessionTransactionLock& Instance() {
        static SessionTransactionLock lock;
        return lock;
    }
    void Take() {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, TransactionMutexName().c_str());
        if (!mutex) throw Exception("Failed to start a settings transaction: " + SystemMessage(GetLastError()));
        // Abandoned: its holder ended inside a transaction; the mutex is this thread's all the same.
        const DWORD waited = WaitForSingleObject(mutex, kBusyTimeoutMs);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            CloseHandle(mutex);
            throw Exception("Failed to start a settings transaction: another program kept the settings busy");
        }
        std::lock_guard lock(mutex_);
        held_.push_back(mutex);
    }
    void Give() {
        HANDLE mutex = nullptr;
        {
            std::lock_guard lock(mutex_);  // off the list before another thread can take it
            if (held_.empty()) return;
            mutex = held_.back();
            held_.pop_back();
        }
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    }

private:
    static constexpr DWORD kBusyTimeoutMs = 5000;  // as long as a busy hive is waited for off Windows
    std::mutex mutex_;
    std::vector<HANDLE> held_;  // one per Take() not yet given back: a thread may hold it twice
};
}  // namespace

struct TRegistry::Impl {
    REGSAM access = KEY_ALL_ACCESS;
    HKEY root = HKEY_CURRENT_USER;
    HKEY key = nullptr;
    std::string path;
    std::string openFailure;

    // The path below the root that `key` names (see the path rule in Registry.h), or nullopt when
    // it is invalid.
    std::optional<std::string> Absolute(const std::string& keyPath) const {
        const std::string sub = WithoutLeadingSlash(keyPath);
        if (!SplitKeyPath(sub)) return std::nullopt;
        return (IsRelative(keyPath) && key) ? JoinRegistryPath(path, sub) : JoinRegistryPath({}, sub);
    }

    // Before a change of value `name` of the open key: what it holds now, for the journal.
    void RecordValue(const std::string& name) const {
        if (!UndoJournal::Instance().Active()) return;
        ScopedKey reader;
        LONG rc = 0;
        const std::wstring wname = Wide(name);
        const auto previous = reader.Open(key, L"", KEY_QUERY_VALUE) ? QueryValue(reader.get(), wname, rc)
                                                                    : std::nullopt;
        UndoJournal::Instance().Record({UndoStep::Kind::Value, root, Wide(path), wname, previous, {}});
    }

    // Before creating the key at `absolute`: the outermost of its keys that does not exist yet.
    void RecordCreation(const std::string& absolute) const {
        if (!UndoJournal::Instance().Active()) return;
        const auto names = SplitKeyPath(absolute);
        std::string prefix;
        for (std::string_view name : names.value_or(std::vector<std::string_view>{})) {
            prefix = JoinRegistryPath(prefix, name);
            ScopedKey probe;
            if (!probe.Open(root, Wide(prefix), KEY_READ)) {
                UndoJournal::Instance().Record({UndoStep::Kind::CreatedKey, root, Wide(prefix), {}, {}, {}});
                return;
            }
        }
    }
};

TRegistry::TRegistry(std::uint32_t access) : FImpl(std::make_unique<Impl>()) { FImpl->access = access; }

TRegistry::~TRegistry() { CloseKey(); }

HKEY TRegistry::RootKey() const { return FImpl->root; }

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    FImpl->root = root;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    FImpl->openFailure.clear();
    const std::optional<std::string> absolute = FImpl->Absolute(key);
    if (!absolute) return false;
    // A relative path goes through the open key's handle: below a key deleted meanwhile it fails.
    const bool belowOpenKey = IsRelative(key) && FImpl->key;
    const HKEY base = belowOpenKey ? FImpl->key : FImpl->root;
    const std::wstring sub = Wide(JoinRegistryPath({}, WithoutLeadingSlash(key)));
    HKEY opened = nullptr;
    LONG rc = ERROR_SUCCESS;
    if (canCreate) {
        FImpl->RecordCreation(*absolute);
        rc = RegCreateKeyExW(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, FImpl->access, nullptr, &opened,
                             nullptr);
    } else {
        rc = RegOpenKeyExW(base, sub.c_str(), 0, FImpl->access, &opened);
    }
    if (rc != ERROR_SUCCESS) {
        if (rc != ERROR_FILE_NOT_FOUND) FImpl->openFailure = SystemMessage(rc);
        return false;
    }
    CloseKey();
    FImpl->key = opened;
    FImpl->path = *absolute;
    return true;
}

const std::string& TRegistry::OpenFailure() const { return FImpl->openFailure; }

void TRegistry::CloseKey() {
    if (FImpl->key) RegCloseKey(FImpl->key);
    FImpl->key = nullptr;
    FImpl->path.clear();
}

bool TRegistry::HasCurrentKey() const { return FImpl->key != nullptr; }

std::string TRegistry::CurrentPath() const { return FImpl->path; }

std::optional<RegRawValue> TRegistry::ReadRaw(const std::string& name) {
    if (!FImpl->key) return std::nullopt;
    LONG rc = 0;
    if (auto value = QueryValue(FImpl->key, Wide(name), rc)) return value;
    // Missing, not readable with this instance's rights, or in a key deleted meanwhile.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_ACCESS_DENIED || rc == ERROR_KEY_DELETED) return std::nullopt;
    throw Exception("Failed to get data for '" + name + "'");
}

std::vector<std::optional<RegRawValue>> TRegistry::ReadRawValues(const std::vector<std::string>& names) {
    std::vector<std::optional<RegRawValue>> values;
    values.reserve(names.size());
    for (const std::string& name : names) values.push_back(ReadRaw(name));
    return values;
}

void TRegistry::ForEachValue(const std::function<void(std::string_view name, const RegValueView& value)>& visit) {
    if (!FImpl->key) return;
    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(FImpl->key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                         &maxData, nullptr, nullptr) != ERROR_SUCCESS)
        return;  // not readable with this instance's rights, or deleted meanwhile
    std::wstring name(static_cast<std::size_t>(maxName) + 1, L'\0');
    std::vector<std::uint8_t> data(maxData);
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG rc = RegEnumValueW(FImpl->key, index, name.data(), &nameLength, nullptr, &type,
                                      data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_MORE_DATA) {  // a value grew since the sizes were asked: ask again
            if (RegQueryInfoKeyW(FImpl->key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                                 &maxData, nullptr, nullptr) != ERROR_SUCCESS)
                return;
            name.resize(std::max<std::size_t>(name.size(), static_cast<std::size_t>(maxName) + 1));
            data.resize(std::max<std::size_t>({data.size(), maxData, size}));
            continue;
        }
        if (rc != ERROR_SUCCESS) return;  // ERROR_NO_MORE_ITEMS at the end
        const std::string utf8 = Narrow(name.data(), nameLength);
        visit(utf8, RegValueView{type, data.data(), size});
        ++index;
    }
}

void TRegistry::WriteRaw(const std::string& name, const RegRawValue& value) {
    if (!FImpl->key) throw Exception("Failed to set data for '" + name + "'");
    FImpl->RecordValue(name);
    if (SetValue(FImpl->key, Wide(name), value) != ERROR_SUCCESS)
        throw Exception("Failed to set data for '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!FImpl->key) return false;
    FImpl->RecordValue(name);
    return RegDeleteValueW(FImpl->key, Wide(name).c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& key) {
    const std::optional<std::string> absolute = FImpl->Absolute(key);
    ScopedKey probe;
    return absolute && probe.Open(FImpl->root, Wide(*absolute), KEY_READ);
}

bool TRegistry::DeleteKey(const std::string& key) {
    if (WithoutLeadingSlash(key).empty()) return false;  // never the base key itself
    const std::optional<std::string> absolute = FImpl->Absolute(key);
    if (!absolute || absolute->empty()) return false;
    const std::wstring sub = Wide(*absolute);
    if (UndoJournal::Instance().Active()) {
        ScopedKey doomed;
        if (!doomed.Open(FImpl->root, sub, KEY_READ)) return false;
        const std::size_t cut = sub.rfind(L'\\');
        UndoJournal::Instance().Record({UndoStep::Kind::DeletedTree, FImpl->root, sub, {}, {},
                                        ReadTree(doomed.get(), cut == std::wstring::npos ? sub : sub.substr(cut + 1))});
    }
    return RegDeleteTreeW(FImpl->root, sub.c_str()) == ERROR_SUCCESS;  // the key itself too
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    if (!FImpl->key) return names;
    for (const std::wstring& name : SubkeyNames(FImpl->key)) names.push_back(Narrow(name.data(), name.size()));
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    if (!FImpl->key) return names;
    for (const std::wstring& name : ValueNames(FImpl->key)) names.push_back(Narrow(name.data(), name.size()));
    return names;
}

struct RegistryChangeWatch::Impl {
    HKEY key = nullptr;
    HANDLE event = nullptr;  // auto-reset: signalled by the next change after Arm()

    bool Arm() {
        return key && event &&
               RegNotifyChangeKeyValue(key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, event, TRUE) ==
                   ERROR_SUCCESS;
    }
};

RegistryChangeWatch::RegistryChangeWatch(const std::string& key) : FImpl(std::make_unique<Impl>()) {
    const std::wstring path = Wide(JoinRegistryPath({}, WithoutLeadingSlash(key)));
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_NOTIFY, nullptr,
                        &FImpl->key, nullptr) != ERROR_SUCCESS)
        FImpl->key = nullptr;
    FImpl->event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    FImpl->Arm();
}

RegistryChangeWatch::~RegistryChangeWatch() {
    if (FImpl->key) RegCloseKey(FImpl->key);  // ends the pending notification
    if (FImpl->event) CloseHandle(FImpl->event);
}

bool RegistryChangeWatch::Changed() {
    if (!FImpl->event || WaitForSingleObject(FImpl->event, 0) != WAIT_OBJECT_0) return false;
    FImpl->Arm();  // before the caller reads: a change from now on is seen next time
    return true;
}

RegistryTransaction::RegistryTransaction() {
    SessionTransactionLock::Instance().Take();
    try {
        UndoJournal::Instance().Begin();
    } catch (...) {
        SessionTransactionLock::Instance().Give();  // the running transaction holds it still
        throw;
    }
}

RegistryTransaction::~RegistryTransaction() {
    if (done_) return;
    UndoJournal::Instance().RollBack();
    SessionTransactionLock::Instance().Give();
}

void RegistryTransaction::Commit() {
    UndoJournal::Instance().Commit();
    SessionTransactionLock::Instance().Give();
    done_ = true;
}

std::optional<std::string> StandInForCurrentUser(const std::string& path) {
    const std::wstring sub = Wide(WithoutLeadingSlash(path));
    const std::string name = "HKEY_CURRENT_USER\\" + WithoutLeadingSlash(path);
    auto& standIn = CurrentUserStandIn::Instance();
    std::lock_guard lock(standIn.mutex);
    HKEY key = nullptr;  // none: the real one
    if (!sub.empty()) {
        HKEY real = nullptr;  // whatever HKEY_CURRENT_USER stands for now
        LONG rc = RegOpenCurrentUser(KEY_ALL_ACCESS, &real);
        if (rc == ERROR_SUCCESS) {
            rc = RegOpenKeyExW(real, sub.c_str(), 0, KEY_ALL_ACCESS, &key);
            RegCloseKey(real);
        }
        if (rc != ERROR_SUCCESS) return "can't open " + name + ": " + SystemMessage(rc);
    }
    const LONG rc = RegOverridePredefKey(HKEY_CURRENT_USER, key);
    if (key) RegCloseKey(key);  // the predefined key keeps a handle of its own
    if (rc != ERROR_SUCCESS) return "can't make " + name + " stand for HKEY_CURRENT_USER: " + SystemMessage(rc);
    standIn.path = sub;
    return std::nullopt;
}
