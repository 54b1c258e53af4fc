#pragma once
// The include rules of the source tree: which folder may include which. Every `#include "..."`
// of every source file under the layer folders is checked against the table in IncludeLayers.cpp;
// a Qt include below the Qt folders (widgets/, config_frame/, door_opener/window/) is refused too. Tests and benchmarks are not checked.

#include <filesystem>
#include <string>
#include <vector>

struct IncludeViolation {
    std::string file;     // relative to the root, with '/'
    int line = 0;         // 1-based
    std::string include;  // the included name as written
    std::string reason;
};

// root: the repository. Raises std::runtime_error when a file can't be read.
std::vector<IncludeViolation> CheckIncludes(const std::filesystem::path& root);

// "file:line: #include "name": reason"
std::string FormatViolation(const IncludeViolation& v);
