// The .reg reader and the import into the hive.
// Oracles: whatever the reader accepts, the writer writes and the reader reads back as the same
// keys and values; the import of it applies all of it or nothing: on success the hive holds what
// the file says on top of what was there, on failure the hive is exactly as before.

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryName.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tools/doorctl/RegFileReader.h"
#include "tools/doorctl/RegFileWriter.h"
#include "tools/doorctl/RegStoreAccess.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace {

// The hive every input is imported into: a file of its own in a fresh folder (in memory where
// /dev/shm is there), never the user's settings. Removed at exit.
class FuzzHive {
public:
    FuzzHive() {
        const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/ormel-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        setenv("BS2_REGISTRY", (dir_ / "hkcu.db").c_str(), 1);
    }
    ~FuzzHive() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::filesystem::path dir_;
};

// The hive's content by folded key path and folded value name: how the store tells names apart.
using Values = std::map<std::string, RegRawValue>;
using Model = std::map<std::string, Values>;

bool Same(const RegRawValue& a, const RegRawValue& b) { return a.type == b.type && a.data == b.data; }

bool Same(const Values& a, const Values& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !Same(i->second, j->second)) return false;
    return true;
}

bool Same(const Model& a, const Model& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !Same(i->second, j->second)) return false;
    return true;
}

Model Dump() {
    Model model;
    for (const RegFileKey& key : ReadKeyTree("").keys) {
        Values& values = model[FoldRegistryName(key.path)];
        for (const RegFileValue& value : key.values) values[FoldRegistryName(value.name)] = value.value;
    }
    return model;
}

// Starts every input from the same hive: one key of its own and nothing else.
void ResetHive() {
    TRegistry root;
    if (!root.OpenKey("\\", true)) std::abort();
    for (const std::string& key : root.GetKeyNames()) root.DeleteKey("\\" + key);
    for (const std::string& name : root.GetValueNames()) root.DeleteValue(name);
    TRegistry sentinel;
    if (!sentinel.OpenKey("\\Sentinel\\Below", true)) std::abort();
    sentinel.WriteRaw("kept", RegRawValue{REG_DWORD, {1, 2, 3, 4}});
}

// What the hive must hold after `file` was applied to `before`.
Model Applied(Model model, const RegFile& file) {
    for (const RegFileKey& key : file.keys) {
        const std::string path = FoldRegistryName(key.path);
        if (key.remove) {
            for (auto it = model.begin(); it != model.end();) {
                const bool below = it->first.size() > path.size() && it->first.compare(0, path.size(), path) == 0 &&
                                   (path.empty() || it->first[path.size()] == '\\');
                it = (it->first == path || below) ? model.erase(it) : std::next(it);
            }
            continue;
        }
        for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
            model[path.substr(0, end)];
        Values& values = model[path];
        for (const RegFileValue& value : key.values) {
            if (value.remove)
                values.erase(FoldRegistryName(value.name));
            else
                values[FoldRegistryName(value.name)] = value.value;
        }
    }
    return model;
}

void CheckRoundTrip(const RegFile& parsed) {
    RegFile kept;  // what an export can hold: no removals
    bool lineBreakInName = false;
    for (const RegFileKey& key : parsed.keys) {
        if (key.remove) continue;
        RegFileKey copy = key;
        copy.values.clear();
        lineBreakInName |= key.path.find_first_of("\r\n") != std::string::npos;
        for (const RegFileValue& value : key.values) {
            if (value.remove) continue;
            copy.values.push_back(value);
            lineBreakInName |= value.name.find_first_of("\r\n") != std::string::npos;
        }
        kept.keys.push_back(std::move(copy));
    }
    std::string written;
    if (!SucceedsOrRaisesPlainError([&] { written = WriteRegFile(kept); }, "WriteRegFile")) {
        FUZZ_CHECK(lineBreakInName, "the writer refuses only names with a line break");
        return;
    }
    RegFile again;
    FUZZ_CHECK(SucceedsOrRaisesPlainError([&] { again = ParseRegFile(written); }, "ParseRegFile of a written file"),
               "what the writer writes reads back");
    FUZZ_CHECK(again.keys.size() == kept.keys.size(), "as many keys read back as were written");
    for (std::size_t k = 0; k < kept.keys.size(); ++k) {
        const RegFileKey& a = kept.keys[k];
        const RegFileKey& b = again.keys[k];
        FUZZ_CHECK(a.path == b.path && !b.remove, "a key reads back with its path");
        FUZZ_CHECK(a.values.size() == b.values.size(), "a key reads back with as many values");
        for (std::size_t v = 0; v < a.values.size(); ++v) {
            FUZZ_CHECK(a.values[v].name == b.values[v].name && !b.values[v].remove, "a value reads back with its name");
            FUZZ_CHECK(Same(a.values[v].value, b.values[v].value), "a value reads back with its type and bytes");
        }
    }
}

void CheckImport(const RegFile& parsed) {
    static FuzzHive hive;
    ResetHive();
    const Model before = Dump();
    const bool applied = SucceedsOrRaisesPlainError([&] { ApplyRegFile(parsed); }, "ApplyRegFile");
    const Model after = Dump();
    if (applied)
        FUZZ_CHECK(Same(after, Applied(before, parsed)), "an import leaves what the file says");
    else
        FUZZ_CHECK(Same(after, before), "a failed import changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    RegFile parsed;
    if (!SucceedsOrRaisesPlainError([&] { parsed = ParseRegFile(bytes); }, "ParseRegFile")) return 0;
    CheckRoundTrip(parsed);
    CheckImport(parsed);
    return 0;
}
