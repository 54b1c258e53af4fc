#include "tests/layers/IncludeLayers.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {
// The layers, as named in the table below. A platform module is "platform/<name>".
const std::string kApp = "app";
const std::string kEntry = "app/main.cpp";  // the program's entry: the one file above the window
const std::string kBs2 = "bs2_api";
const std::string kGenerics = "Generics";
const std::string kDoorCore = "door_opener core";
const std::string kDoorWindow = "door_opener window";
const std::string kWidgets = "widgets";
const std::string kFrame = "config_frame";
const std::string kTools = "tools";
const std::string kExamples = "examples";
const std::string kTests = "tests";

const std::array<const char*, 8> kCheckedFolders = {"platform",    "app",     "bs2_api",
                                                    "Generics",    "widgets", "door_opener",
                                                    "config_frame", "tools"};
const char* const kExamplesFolder = "examples";

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The layer a path (relative to the root) belongs to; empty when outside every layer.
std::string LayerOf(const std::string& path) {
    if (StartsWith(path, "platform/")) {
        const auto slash = path.find('/', 9);
        return slash == std::string::npos ? "platform" : path.substr(0, slash);
    }
    if (path == kEntry) return kEntry;
    if (StartsWith(path, "app/")) return kApp;
    if (StartsWith(path, "bs2_api/")) return kBs2;
    if (StartsWith(path, "Generics/")) return kGenerics;
    if (StartsWith(path, "door_opener/core/")) return kDoorCore;
    if (StartsWith(path, "door_opener/window/")) return kDoorWindow;
    if (StartsWith(path, "widgets/")) return kWidgets;
    if (StartsWith(path, "config_frame/")) return kFrame;
    if (StartsWith(path, "tools/")) return kTools;
    if (StartsWith(path, "examples/")) return kExamples;
    if (StartsWith(path, "tests/")) return kTests;
    return {};
}

bool IsPlatform(const std::string& layer) { return StartsWith(layer, "platform"); }

bool QtFree(const std::string& layer) {
    return IsPlatform(layer) || layer == kApp || layer == kBs2 || layer == kGenerics ||
           layer == kDoorCore || layer == kTools;
}

// Whether `from` may include `to` (to != from). Empty when allowed, else the rule broken.
std::string Refusal(const std::string& from, const std::string& to, const std::string& fromFile,
                    const std::string& toFile) {
    const bool platform = IsPlatform(to);
    if (IsPlatform(from)) {
        if (to == "platform/base") return {};
        // The JSON value reads its own text as an ISO 8601 date.
        if (from == "platform/json" && to == "platform/datetime") return {};
        // The event stream's socket resolves names through the door sockets' one lookup (local
        // answers for ".invalid", a deadline), so the two never differ.
        if (from == "platform/websocket" && to == "platform/tcp") return {};
        return from + " may include only its own folder and platform/base";
    }
    if (from == kApp) {
        if (platform) return {};
        return "app may include only platform/";
    }
    if (from == kEntry) {
        if (platform || to == kApp || to == kDoorCore || to == kDoorWindow || to == kWidgets ||
            to == kFrame)
            return {};
        return "app/main.cpp may include only app/, platform/, door_opener/, widgets/ and config_frame/";
    }
    if (from == kBs2) {
        if (platform || to == kApp) return {};
        return "bs2_api may include only app/ and platform/";
    }
    if (from == kGenerics) {
        if (platform) return {};
        return "Generics may include only platform/";
    }
    if (from == kDoorCore) {
        if (platform || to == kApp) return {};
        return "the door opener's Qt-free core may include only itself, app/ and platform/";
    }
    if (from == kWidgets) {
        if (platform || to == kApp) return {};
        return "widgets may include only app/ and platform/";
    }
    if (from == kFrame) {
        if (platform || to == kApp || to == kBs2 || to == kGenerics || to == kWidgets) return {};
        return "config_frame may include only widgets/, bs2_api/, Generics/, app/ and platform/";
    }
    if (from == kDoorWindow) {
        if (to == kTools || to == kExamples || to == kTests || to == kEntry) {
            return "the door opener's window may not include tools/, examples/, tests/ or the entry";
        }
        return {};
    }
    if (from == kTools) {
        if (QtFree(to)) return {};
        return "tools may include only the Qt-free layers";
    }
    if (from == kExamples) {
        if (to == kFrame || to == kWidgets || to == kBs2 || to == kGenerics || to == kApp ||
            to == kDoorCore || platform)
            return {};
        // The gallery's demo server is the tests' stand-in server, run by hand.
        if (fromFile == "examples/frame-gallery/DemoBs2Server.cpp" &&
            StartsWith(toFile, "tests/fixtures/bs2_server/"))
            return {};
        return "examples may include only config_frame/ and the layers below it";
    }
    return {};
}

std::string Normal(const fs::path& p) { return p.lexically_normal().generic_string(); }

bool IsSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".in";
}

void CheckFile(const fs::path& root, const std::string& rel, std::vector<IncludeViolation>& out) {
    static const std::regex kQuoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    static const std::regex kQt(R"(^\s*#\s*include\s*<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*)>)");
    std::ifstream in(root / rel, std::ios::binary);
    if (!in) throw std::runtime_error("Can't read " + (root / rel).string());
    const std::string from = LayerOf(rel);
    const std::string folder = Normal(fs::path(rel).parent_path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        std::smatch m;
        if (std::regex_search(text, m, kQt)) {
            if (QtFree(from))
                out.push_back({rel, line, m[1].str(), from + " is Qt-free: no Qt include"});
            continue;
        }
        if (!std::regex_search(text, m, kQuoted)) continue;
        const std::string name = m[1].str();
        // A name is relative to the including file's folder when it is found there (a file of
        // the same folder), else to the root.
        std::string target = Normal(fs::path(folder) / name);
        if (!fs::exists(root / target)) target = Normal(fs::path(name));
        const std::string to = LayerOf(target);
        if (to == from || to.empty()) continue;
        const std::string reason = Refusal(from, to, rel, target);
        if (!reason.empty()) out.push_back({rel, line, name, reason});
    }
}
}  // namespace

std::vector<IncludeViolation> CheckIncludes(const fs::path& root) {
    std::vector<std::string> files;
    std::vector<std::string> folders(kCheckedFolders.begin(), kCheckedFolders.end());
    folders.push_back(kExamplesFolder);
    for (const std::string& folder : folders) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file() && IsSource(entry.path()))
                files.push_back(Normal(fs::relative(entry.path(), root)));
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<IncludeViolation> violations;
    for (const std::string& rel : files) CheckFile(root, rel, violations);
    return violations;
}

std::string FormatViolation(const IncludeViolation& v) {
    return v.file + ":" + std::to_string(v.line) + ": #include \"" + v.include + "\": " + v.reason;
}
