// TRegistry off Windows: keys and values in the SQLite hive (Hive_posix.h). Only
// HKEY_CURRENT_USER is backed; the access mask is enforced as Windows would for value reads
// (KEY_QUERY_VALUE), writes and deletes (KEY_SET_VALUE) and key listing (KEY_ENUMERATE_SUB_KEYS).

#include "platform/registry/Registry.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/Hive_posix.h"
#include "platform/registry/RegistryName.h"
#include "platform/registry/RegistryPath.h"

#include <string_view>

namespace {
std::string GetDataError(const std::string& name) { return "Failed to get data for '" + name + "'"; }
std::string SetDataError(const std::string& name) { return "Failed to set data for '" + name + "'"; }

}  // namespace

struct TRegistry::Impl {
    std::uint32_t access;
    HKEY root = HKEY_CURRENT_USER;
    bool open = false;
    std::int64_t key = 0;
    std::uint64_t generation = 0;
    std::string path;
    std::string openFailure;
    // The key was taken from the cache unchecked (see Resolve) and no write has found it since.
    bool unchecked = false;

    // True only when every bit of `right` is in the mask; KEY_READ (0x20019), for instance, covers
    // both KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS.
    bool Has(std::uint32_t right) const { return (access & right) == right; }

    // The open key's id, when it still belongs to the hive now in use.
    std::optional<std::int64_t> Current(const Hive& hive) const {
        if (!open || generation != hive.Generation()) return std::nullopt;
        return key;
    }

    // The key that a path starts from: the open key for a relative path, else the root. Nothing
    // when the root is not backed or the open key went stale.
    std::optional<std::int64_t> Base(const Hive& hive, bool relative) const {
        if (root != HKEY_CURRENT_USER) return std::nullopt;
        // A stale open key gives nothing here rather than falling back to the root, where a
        // relative path would reach an unrelated key.
        if (relative && open) return Current(hive);
        return Hive::kRootKey;
    }

    // Finds (or, with create, makes) the key at `path`. Hive failures propagate as HiveError.
    // With create and `takenUnchecked`, a key found in the cache is taken without the read that
    // checks it still exists (a read transaction of its own, a third of a keystroke's cost);
    // *takenUnchecked then says so, and the first write that finds the key gone makes it again (WriteRaw), as
    // this open would have. Until then a key deleted meanwhile reads as empty, as a key made
    // anew would.
    std::optional<std::int64_t> Resolve(Hive& hive, const std::string& keyPath, bool create,
                                        bool* takenUnchecked = nullptr) const {
        const bool relative = keyPath.empty() || keyPath[0] != '\\';
        const auto names =
            SplitKeyPath(relative ? std::string_view(keyPath) : std::string_view(keyPath).substr(1));
        const auto base = Base(hive, relative);
        if (!names || !base) return std::nullopt;
        const auto walk = [&](bool making) -> std::optional<std::int64_t> {
            std::int64_t id = *base;
            for (std::string_view name : *names) {
                auto child = hive.FindChild(id, name);
                if (!child) {
                    if (!making) return std::nullopt;
                    child = hive.CreateChild(id, name);
                }
                id = *child;
            }
            return id;
        };
        std::string cacheKey = std::to_string(*base);
        for (std::string_view name : *names) cacheKey += '\\' + FoldRegistryName(name);
        if (const auto cached = hive.CachedKey(cacheKey)) {
            if (create && takenUnchecked) {
                *takenUnchecked = true;
                return cached;
            }
            if (hive.KeyAlive(*cached)) return cached;
        }
        auto found = walk(false);
        if (!found && create) {
            Hive::WriteGroup group(hive);
            if (*base != Hive::kRootKey && !hive.KeyAlive(*base)) return std::nullopt;
            found = walk(true);
            group.Commit();
        }
        if (found) hive.CacheKey(cacheKey, *found);
        return found;
    }

    // Keeps the promise of an open that took its key unchecked and wrote nothing yet: the key
    // exists (made again where it went meanwhile). Called before the key stops being this
    // instance's, and before a path is resolved from it.
    void Settle(Hive& hive) {
        if (!unchecked) return;
        unchecked = false;
        const auto current = Current(hive);
        if (!current || hive.KeyAlive(*current)) return;
        MakeAgain(hive);
    }

    // Makes the open key again at its path, where it went while this instance held it.
    bool MakeAgain(Hive& hive) {
        const auto again = Resolve(hive, "\\" + path, true);
        if (again) key = *again;
        return again.has_value();
    }

    // Settle on the hive in use; a hive that can't be reached leaves nothing to keep.
    void SettleQuietly() noexcept {
        if (!unchecked) return;
        try {
            auto hive = Hive::Acquire();
            Settle(*hive);
        } catch (...) {
            unchecked = false;
        }
    }
};

TRegistry::TRegistry(std::uint32_t access) : FImpl(std::make_unique<Impl>()) { FImpl->access = access; }

TRegistry::~TRegistry() {
    if (FImpl->open) FImpl->SettleQuietly();
    Hive::EndSnapshotOf(FImpl.get());
}

HKEY TRegistry::RootKey() const { return FImpl->root; }

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    FImpl->root = root;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    FImpl->openFailure.clear();
    try {
        auto hive = Hive::Acquire();
        if (FImpl->open) FImpl->Settle(*hive);
        bool unchecked = false;
        const auto id = FImpl->Resolve(*hive, key, canCreate, &unchecked);
        if (!id) return false;
        FImpl->unchecked = unchecked;
        const bool relative = key.empty() || key[0] != '\\';
        FImpl->path = (relative && FImpl->open) ? JoinRegistryPath(FImpl->path, key)
                                                : JoinRegistryPath({}, relative ? key : key.substr(1));
        FImpl->key = *id;
        FImpl->generation = hive->Generation();
        FImpl->open = true;
        return true;
    } catch (const HiveError& e) {
        FImpl->openFailure = e.what();
        return false;
    }
}

const std::string& TRegistry::OpenFailure() const { return FImpl->openFailure; }

void TRegistry::CloseKey() {
    if (FImpl->open) FImpl->SettleQuietly();
    Hive::EndSnapshotOf(FImpl.get());
    FImpl->open = false;
    FImpl->key = 0;
    FImpl->path.clear();
}

bool TRegistry::HasCurrentKey() const { return FImpl->open; }

std::string TRegistry::CurrentPath() const { return FImpl->path; }

std::optional<RegRawValue> TRegistry::ReadRaw(const std::string& name) {
    if (!FImpl->open || !FImpl->Has(KEY_QUERY_VALUE)) return std::nullopt;
    try {
        auto hive = Hive::Acquire(FImpl.get());
        const auto key = FImpl->Current(*hive);
        if (!key) return std::nullopt;
        hive->ReadInSnapshot(FImpl.get());
        return hive->ReadValue(*key, name);
    } catch (const HiveError&) {
        // Not "missing": a caller must not take a hive it can't read for an empty one.
        throw Exception(GetDataError(name));
    }
}

std::vector<std::optional<RegRawValue>> TRegistry::ReadRawValues(const std::vector<std::string>& names) {
    if (!FImpl->open || !FImpl->Has(KEY_QUERY_VALUE)) return std::vector<std::optional<RegRawValue>>(names.size());
    try {
        auto hive = Hive::Acquire(FImpl.get());
        const auto key = FImpl->Current(*hive);
        if (!key) return std::vector<std::optional<RegRawValue>>(names.size());
        return hive->ReadValues(*key, names);
    } catch (const HiveError&) {
        throw Exception(GetDataError(names.empty() ? std::string() : names.front()));
    }
}

void TRegistry::ForEachValue(const std::function<void(std::string_view name, const RegValueView& value)>& visit) {
    if (!FImpl->open || !FImpl->Has(KEY_QUERY_VALUE)) return;
    try {
        auto hive = Hive::Acquire();
        if (const auto key = FImpl->Current(*hive)) hive->ForEachValue(*key, visit);
    } catch (const HiveError& e) {
        throw Exception(std::string("Failed to read the settings hive: ") + e.what());
    }
}

void TRegistry::WriteRaw(const std::string& name, const RegRawValue& value) {
    if (!FImpl->open || !FImpl->Has(KEY_SET_VALUE)) throw Exception(SetDataError(name));
    bool written = false;
    try {
        auto hive = Hive::Acquire();
        if (const auto key = FImpl->Current(*hive)) {
            written = hive->WriteValue(*key, name, value);
            if (!written && FImpl->unchecked) {
                // Gone before this instance's first write: made again, as its open would have.
                if (FImpl->MakeAgain(*hive)) written = hive->WriteValue(FImpl->key, name, value);
            }
            FImpl->unchecked = false;
        }
    } catch (const HiveError&) {
        written = false;
    }
    if (!written) throw Exception(SetDataError(name));
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!FImpl->open || !FImpl->Has(KEY_SET_VALUE)) return false;
    try {
        auto hive = Hive::Acquire();
        const auto key = FImpl->Current(*hive);
        return key && hive->DeleteValue(*key, name);
    } catch (const HiveError& e) {
        throw Exception("Failed to delete value '" + name + "': " + e.what());
    }
}

bool TRegistry::KeyExists(const std::string& key) {
    try {
        auto hive = Hive::Acquire();
        return FImpl->Resolve(*hive, key, false).has_value();
    } catch (const HiveError& e) {
        throw Exception(std::string("Failed to read the settings hive: ") + e.what());
    }
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string_view sub = (!key.empty() && key[0] == '\\') ? std::string_view(key).substr(1) : key;
    if (sub.empty() || sub == "\\") return false;  // a path naming no key below its base
    try {
        auto hive = Hive::Acquire();
        const auto id = FImpl->Resolve(*hive, key, false);
        return id && hive->DeleteTree(*id);
    } catch (const HiveError& e) {
        throw Exception("Failed to delete key '" + key + "': " + e.what());
    }
}

std::vector<std::string> TRegistry::GetKeyNames() {
    if (!FImpl->open || !FImpl->Has(KEY_ENUMERATE_SUB_KEYS)) return {};
    try {
        auto hive = Hive::Acquire();
        const auto key = FImpl->Current(*hive);
        return key ? hive->ChildNames(*key) : std::vector<std::string>{};
    } catch (const HiveError& e) {
        throw Exception(std::string("Failed to read the settings hive: ") + e.what());
    }
}

std::vector<std::string> TRegistry::GetValueNames() {
    if (!FImpl->open || !FImpl->Has(KEY_QUERY_VALUE)) return {};
    try {
        auto hive = Hive::Acquire();
        const auto key = FImpl->Current(*hive);
        return key ? hive->ValueNames(*key) : std::vector<std::string>{};
    } catch (const HiveError& e) {
        throw Exception(std::string("Failed to read the settings hive: ") + e.what());
    }
}

struct RegistryChangeWatch::Impl {
    std::optional<std::pair<std::uint64_t, std::int64_t>> seen;

    // The hive's version now; nothing when it can't be read.
    static std::optional<std::pair<std::uint64_t, std::int64_t>> Now() {
        try {
            auto hive = Hive::Acquire();  // ends any read snapshot: the version is the latest
            return hive->DataVersion();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
};

RegistryChangeWatch::RegistryChangeWatch(const std::string& /*key*/) : FImpl(std::make_unique<Impl>()) {
    FImpl->seen = Impl::Now();
}

RegistryChangeWatch::~RegistryChangeWatch() = default;

bool RegistryChangeWatch::Changed() {
    const auto now = Impl::Now();
    if (!now) return false;
    const bool changed = FImpl->seen != now;
    FImpl->seen = now;
    return changed;
}

// The hive is acquired for each call and not held for the life of the object. If BeginTransaction
// throws, the object was never constructed and its destructor doesn't run, so a refused second
// transaction can't roll back the one in progress.
RegistryTransaction::RegistryTransaction() {
    try {
        auto hive = Hive::Acquire();
        hive->BeginTransaction();
    } catch (const HiveError& e) {
        throw Exception(std::string("Failed to start a settings transaction: ") + e.what());
    }
}

RegistryTransaction::~RegistryTransaction() {
    if (done_) return;
    try {
        auto hive = Hive::Acquire();
        hive->RollbackTransaction();
    } catch (...) {
        // Nothing to report from a destructor; the hive was not reachable, so nothing changed.
    }
}

void RegistryTransaction::Commit() {
    try {
        auto hive = Hive::Acquire();
        hive->CommitTransaction();
        // Set only once the commit has succeeded; after a failed commit it stays false and the
        // destructor rolls back.
        done_ = true;
    } catch (const HiveError& e) {
        throw Exception(std::string("Failed to commit the settings transaction: ") + e.what());
    }
}
