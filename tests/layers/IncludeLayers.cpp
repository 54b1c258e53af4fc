#include "tests/layers/IncludeLayers.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
bool IsFileRow(const std::string& path) {
    const std::string ext = fs::path(path).extension().string();
    return ext == ".cpp" || ext == ".h";
}

// Whether `path` is `folder` or lies below it.
bool Within(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The folder row `path` lies in (the longest that fits), or nullptr.
const LayerRow* FolderRowOf(const std::vector<LayerRow>& table, const std::string& path) {
    const LayerRow* found = nullptr;
    for (const LayerRow& row : table) {
        if (!IsFileRow(row.path) && Within(path, row.path) &&
            (!found || row.path.size() > found->path.size()))
            found = &row;
    }
    return found;
}

const LayerRow* FileRowOf(const std::vector<LayerRow>& table, const std::string& path) {
    for (const LayerRow& row : table) {
        if (row.path == path) return &row;
    }
    return nullptr;
}

// "a", "a and b", "a, b and c"
std::string ListText(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += names[i];
    }
    return text;
}

// Works on the text alone, without touching the disk: "app/../platform/base/Text.h" becomes
// "platform/base/Text.h". The '/' separators are what LayerOf's prefixes rely on.
std::string Normal(const fs::path& p) { return p.lexically_normal().generic_string(); }

// Only the last extension counts, so a template named "x.h.in" is checked through ".in". The
// comparison is case-sensitive.
bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".in";
}

void CheckFile(const fs::path& root, const std::string& rel, const std::vector<LayerRow>& table,
               std::vector<IncludeViolation>& out) {
    static const std::regex kQuoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex kQt(R"(^\s*#\s*include\s*<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*)>)");
    const LayerRow* folderRow = FolderRowOf(table, rel);
    if (!folderRow || !folderRow->checked) return;
    const LayerRow* fileRow = FileRowOf(table, rel);
    const std::string name = fileRow ? fileRow->path : folderRow->path;
    const bool qt = folderRow->qt || (fileRow && fileRow->qt);
    std::vector<std::string> allowed{folderRow->path};
    allowed.insert(allowed.end(), folderRow->includes.begin(), folderRow->includes.end());
    if (fileRow) allowed.insert(allowed.end(), fileRow->includes.begin(), fileRow->includes.end());

    std::ifstream in(root / rel, std::ios::binary);
    if (!in) throw std::runtime_error("Can't read " + (root / rel).string());
    const std::string folder = Normal(fs::path(rel).parent_path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, kQt)) {
            if (!qt) out.push_back({rel, line, m[1].str(), name + " is Qt-free: no Qt include"});
            continue;
        }
        if (!std::regex_search(text, m, kQuoted)) continue;
        const std::string included = m[1].str();
        // A name is relative to the including file's folder when it is found there (a file of
        // the same folder), else to the root.
        std::string target = Normal(fs::path(folder) / included);
        if (!fs::exists(root / target)) target = Normal(fs::path(included));
        const LayerRow* to = FolderRowOf(table, target);
        if (!to || to == folderRow) continue;
        const bool fits = std::any_of(allowed.begin(), allowed.end(),
                                      [&](const std::string& a) { return Within(to->path, a); });
        if (!fits) out.push_back({rel, line, included, name + " may include only " + ListText(allowed)});
    }
}
}  // namespace

std::vector<LayerRow> ReadLayerTable(std::istream& in) {
    std::vector<LayerRow> table;
    std::vector<int> lines;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::istringstream words(text);
        LayerRow row;
        std::string qt;
        if (!(words >> row.path) || row.path[0] == '#') continue;
        const std::string where = "layer table line " + std::to_string(line) + ": ";
        if (!(words >> qt) || (qt != "qt" && qt != "-"))
            throw std::runtime_error(where + row.path + " lacks \"qt\" or \"-\"");
        row.qt = qt == "qt";
        for (std::string word; words >> word;) row.includes.push_back(word);
        if (row.includes.size() == 1 && row.includes[0] == "*") {
            row.checked = false;
            row.includes.clear();
        }
        if (FileRowOf(table, row.path)) throw std::runtime_error(where + row.path + " is listed twice");
        table.push_back(std::move(row));
        lines.push_back(line);
    }
    for (std::size_t i = 0; i < table.size(); ++i) {
        for (const std::string& included : table[i].includes) {
            const bool known = std::any_of(table.begin(), table.end(),
                                           [&](const LayerRow& r) { return Within(r.path, included); });
            if (!known) {
                throw std::runtime_error("layer table line " + std::to_string(lines[i]) + ": " + table[i].path +
                                         " may include " + included + ", which is no row nor above one");
            }
        }
    }
    return table;
}

std::vector<LayerRow> LoadLayerTable(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("Can't read " + file.string());
    return ReadLayerTable(in);
}

std::vector<IncludeViolation> CheckIncludes(const fs::path& root, const std::vector<LayerRow>& table) {
    std::set<std::string> files;
    for (const LayerRow& row : table) {
        if (!row.checked || IsFileRow(row.path) || !fs::is_directory(root / row.path)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / row.path)) {
            if (entry.is_regular_file() && IsSource(entry.path()))
                files.insert(Normal(fs::relative(entry.path(), root)));
        }
    }
    std::vector<IncludeViolation> violations;
    for (const std::string& rel : files) CheckFile(root, rel, table, violations);
    return violations;
}

std::string FormatViolation(const IncludeViolation& v) {
    return v.file + ":" + std::to_string(v.line) + ": #include \"" + v.include + "\": " + v.reason;
}
