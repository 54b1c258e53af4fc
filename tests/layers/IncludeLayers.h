#pragma once
// The include rules of the source tree: which folder may include which. Every `#include "..."`
// of every source file under the layer folders is checked against the table in IncludeLayers.cpp;
// a Qt include below the two Qt folders is refused too. Tests and benchmarks are not checked.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

struct IncludeViolation {
    std::string file;     // relative to the root, with '/'
    int line = 0;         // 1-based
    std::string include;  // the included name as written
    std::string reason;
};

// root: the repository. doorCoreFiles: the door opener's Qt-free files ("door_opener/DoorList.h"),
// the rest of door_opener/ being the window. Raises std::runtime_error when a file can't be read.
std::vector<IncludeViolation> CheckIncludes(const std::filesystem::path& root,
                                            const std::set<std::string>& doorCoreFiles);

// "file:line: #include "name": reason"
std::string FormatViolation(const IncludeViolation& v);
