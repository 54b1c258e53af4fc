#pragma once
// The include check: every `#include "..."` of every source file in a checked row of the layer
// table (cmake/Layers.cmake, written out by the configuration as layers.txt) must name a file of
// its own row or of a folder the row may include, and only a row that needs Qt may include Qt.
// Tests and benchmarks are not checked.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

struct LayerRow {
    std::string path;                   // a folder, or one file with rules beyond its folder's
    bool qt = false;                    // may include Qt
    bool checked = true;                // false: tests and benchmarks, which may include anything
    std::vector<std::string> includes;  // folders it may include besides its own; a folder covers
                                        // the rows below it
};

// One row a line: PATH, "qt" or "-", then the folders PATH may include, or "*" for an unchecked
// row. Raises std::runtime_error naming the line of a malformed row, or of an include that is no
// row nor above one.
std::vector<LayerRow> ReadLayerTable(std::istream& in);
std::vector<LayerRow> LoadLayerTable(const std::filesystem::path& file);

struct IncludeViolation {
    std::string file;     // relative to the root, with '/'
    int line = 0;         // 1-based
    std::string include;  // the included name as written
    std::string reason;
};

// root: the repository. Raises std::runtime_error when a file can't be read.
std::vector<IncludeViolation> CheckIncludes(const std::filesystem::path& root,
                                            const std::vector<LayerRow>& table);

// "file:line: #include "name": reason"
std::string FormatViolation(const IncludeViolation& v);
