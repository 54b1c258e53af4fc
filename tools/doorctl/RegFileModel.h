#pragma once
// The content of a Windows Registry Editor (.reg) file: key blocks in file order, each with its
// value lines in file order. The same shape describes what an export writes.

#include "platform/registry/Registry.h"

#include <string>
#include <vector>

struct RegFileValue {
    std::string name;     // "" is the key's default value ("@")
    bool remove = false;  // "name"=-
    RegRawValue value;    // unused when remove
    int line = 0;         // 1-based line of the value in the file it was read from; 0 when made
};

struct RegFileKey {
    std::string path;     // below HKEY_CURRENT_USER (see ParseRegKeyName); "" is the root
    bool remove = false;  // [-KEY]: the key with all its subkeys and values
    std::vector<RegFileValue> values;
    int line = 0;
};

struct RegFile {
    std::vector<RegFileKey> keys;
};
