#pragma once
// doorctl's reads and changes of the current user's hive through TRegistry. Paths are below
// HKEY_CURRENT_USER as ParseRegKeyName gives them ("" is the root). Every call opens its own
// instances and closes them before returning. Store failures raise Exception.

#include "tools/doorctl/RegFileModel.h"

#include <optional>
#include <string>
#include <vector>

// The key's path as stored (each component in the case it was first written), or nullopt when
// the key doesn't exist.
std::optional<std::string> FindStoredKeyPath(const std::string& path);

struct RegKeyContents {
    std::vector<RegFileValue> values;  // in the store's order
    std::vector<std::string> subkeys;  // names, in the registry's order (by name, ignoring case)
};

// The values and subkey names of an existing key.
RegKeyContents ReadKeyContents(const std::string& path);

// The key and every key below it, depth first with subkeys in the registry's order: what
// regedit writes when it exports the key.
RegFile ReadKeyTree(const std::string& storedPath);

std::optional<RegRawValue> ReadValue(const std::string& path, const std::string& name);
// Creates the key (and the keys above it) when missing.
void CreateKey(const std::string& path);
void WriteValue(const std::string& path, const std::string& name, const RegRawValue& value);
void DeleteValue(const std::string& path, const std::string& name);
void DeleteAllValues(const std::string& path);
void DeleteKey(const std::string& path);  // with its subkeys and values

// Applies a parsed .reg file all or nothing, inside one RegistryTransaction: [-KEY] removes the
// key when it exists, [KEY] creates it, "name"=- removes the value when it exists. A store
// failure raises Exception("line N: reason") with the line of the key or value that failed.
void ApplyRegFile(const RegFile& file);
