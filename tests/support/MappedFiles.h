#pragma once
// Whether a file whose name holds `name` is mapped into this process (Linux: /proc/self/maps),
// for tests that a library is opened only when first needed.

#include <fstream>
#include <string>

inline bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}
