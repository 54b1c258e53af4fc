#include "tools/doorctl/RegStoreAccess.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "tools/doorctl/RegKeyName.h"


namespace {

// An instance open on `path`; throws when the key is missing (and not created).
class OpenedKey {
public:
    OpenedKey(const std::string& path, bool create) {
        reg_.SetRootKey(HKEY_CURRENT_USER);
        if (!reg_.OpenKey(RootRelativeKey(path), create)) {
            const std::string failure = (create ? "Can't create the key " : "Can't open the key ") + FullRegKeyName(path);
            throw Exception(reg_.OpenFailure().empty() ? failure + "." : failure + ": " + reg_.OpenFailure());
        }
    }
    TRegistry* operator->() { return &reg_; }

private:
    TRegistry reg_;
};

// A key is appended before its subkeys, so parents precede children in file.keys. ReadKeyContents
// has closed its instance by the time this recurses, so no chain of open keys builds up with the
// depth.
void AppendTree(const std::string& path, RegFile& file) {
    RegKeyContents contents = ReadKeyContents(path);
    RegFileKey key;
    key.path = path;
    key.values = std::move(contents.values);
    file.keys.push_back(std::move(key));
    for (const std::string& sub : contents.subkeys) AppendTree(JoinKeyPath(path, sub), file);
}

}  // namespace

std::optional<std::string> FindStoredKeyPath(const std::string& path) {
    // The root needs no lookup, and its stored spelling is the empty path.
    if (path.empty()) return std::string();
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (!reg.KeyExists(RootRelativeKey(path))) return std::nullopt;
    }
    // Take each component's spelling from its parent's list of subkeys.
    std::string stored;
    // For "software\acme" stored as "Software\Acme", the first pass lists the root's subkeys and
    // takes "Software"; the second opens "Software" and takes "Acme". Each parent is thus opened
    // by the spelling already found.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        OpenedKey parent(stored, false);
        // If no listed name matches, the part keeps the spelling it was given.
        for (const std::string& sub : parent->GetKeyNames()) {
            if (SameTextAscii(sub, part)) {
                part = sub;
                break;
            }
        }
        stored = JoinKeyPath(stored, part);
        // After the last component end is path.size(), so start becomes size + 1 and the loop
        // ends.
        start = end + 1;
    }
    return stored;
}

RegKeyContents ReadKeyContents(const std::string& path) {
    OpenedKey key(path, false);
    RegKeyContents contents;
    for (const std::string& name : key->GetValueNames()) {
        // A name for which ReadRaw returns nothing is left out of the result.
        if (std::optional<RegRawValue> raw = key->ReadRaw(name)) {
            RegFileValue value;
            value.name = name;
            value.value = std::move(*raw);
            contents.values.push_back(std::move(value));
        }
    }
    contents.subkeys = key->GetKeyNames();
    return contents;
}

RegFile ReadKeyTree(const std::string& storedPath) {
    RegFile file;
    AppendTree(storedPath, file);
    return file;
}

std::optional<RegRawValue> ReadValue(const std::string& path, const std::string& name) {
    // A missing key throws here, so an empty result speaks of the value alone.
    OpenedKey key(path, false);
    return key->ReadRaw(name);
}

// Opening with create set is the whole job; the instance is dropped at once.
void CreateKey(const std::string& path) { OpenedKey key(path, true); }

void WriteValue(const std::string& path, const std::string& name, const RegRawValue& value) {
    OpenedKey key(path, true);
    key->WriteRaw(name, value);
}

void DeleteValue(const std::string& path, const std::string& name) {
    OpenedKey key(path, false);
    key->DeleteValue(name);
}

void DeleteAllValues(const std::string& path) {
    OpenedKey key(path, false);
    // The names are fetched once, before the first delete, so the deletions don't disturb the
    // listing.
    for (const std::string& name : key->GetValueNames()) key->DeleteValue(name);
}

void DeleteKey(const std::string& path) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.DeleteKey(RootRelativeKey(path)))
        throw Exception("Can't delete the key " + FullRegKeyName(path) + ".");
}

void ApplyRegFile(const RegFile& file) {
    // Lives outside the loop, so an exception from any entry leaves the function before Commit is
    // reached.
    RegistryTransaction transaction;
    for (const RegFileKey& key : file.keys) {
        // A failure names the file line it came from; the transaction then undoes the rest.
        int line = key.line;
        try {
            if (key.remove) {
                TRegistry reg;
                reg.SetRootKey(HKEY_CURRENT_USER);
                // The existence test makes removing a missing key a success; only a failed delete
                // of a present key throws.
                if (reg.KeyExists(RootRelativeKey(key.path)) && !reg.DeleteKey(RootRelativeKey(key.path)))
                    throw Exception("Can't delete the key " + FullRegKeyName(key.path) + ".");
                continue;
            }
            // Entries apply in file order, so a removal of a key followed by the same key with
            // values rebuilds it with those values alone.
            OpenedKey opened(key.path, true);
            for (const RegFileValue& value : key.values) {
                // Moved on before the value is touched; until then a failure to open the key
                // reports the key's own line.
                line = value.line;
                if (value.remove)
                    opened->DeleteValue(value.name);
                else
                    opened->WriteRaw(value.name, value.value);
            }
        } catch (const Exception& e) {
            throw Exception("line " + std::to_string(line) + ": " + e.Message());
        }
    }
    transaction.Commit();
}
