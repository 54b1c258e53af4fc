#include "tests/support/TempHive.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "platform/registry/Registry.h"

#include <windows.h>
#endif

namespace {
// A new folder below the system's temporary folder, made atomically: the name holds the process id,
// and a name another process or test took already is skipped.
std::filesystem::path MakeTempDir() {
#ifdef _WIN32
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    const std::string stem = "ormel-test-" + std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < 10000; ++attempt) {
        std::filesystem::path p = base / (stem + std::to_string(++counter));
        if (std::filesystem::create_directory(p)) return p;  // false: it existed already
    }
    throw std::runtime_error("can't make a temporary folder");
#else
    std::string templ = (std::filesystem::temp_directory_path() / "ormel-test-XXXXXX").string();
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return templ;
#endif
}

#ifdef _WIN32
// The paths of the keys HKEY_CURRENT_USER is redirected to, outermost first. Test-thread only.
std::vector<std::string>& Redirections() {
    static std::vector<std::string> paths;
    return paths;
}

// The user's own HKEY_CURRENT_USER, whatever this process's stands for; null when it can't be
// opened.
HKEY RealCurrentUser() {
    HKEY real = nullptr;
    return RegOpenCurrentUser(KEY_ALL_ACCESS, &real) == ERROR_SUCCESS ? real : nullptr;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }
#endif

void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnv(const char* name) {
#ifdef _WIN32
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}
}  // namespace

// Sets `name` to `value`, returning what it was.
TempHive::Previous TempHive::Replace(const char* name, const std::string& value) {
    Previous previous;
    if (const char* was = std::getenv(name)) previous = {true, was};
    SetEnv(name, value);
    return previous;
}

void TempHive::Restore(const char* name, const Previous& previous) {
    if (previous.set)
        SetEnv(name, previous.value);
    else
        UnsetEnv(name);
}

TempHive::TempHive() : dir_(MakeTempDir()), file_(dir_ / "hkcu.db") {
    previousFile_ = Replace("BS2_REGISTRY", file_.string());
#ifdef _WIN32
    static std::atomic<int> counter{0};
    redirectedPath_ = "Software\\OrmelDoorOpenerTests\\" + std::to_string(GetCurrentProcessId()) + "-" +
                      std::to_string(++counter);
    // Every test key lives below the real HKEY_CURRENT_USER, nested hives' keys too.
    HKEY real = RealCurrentUser();
    HKEY key = nullptr;
    const bool made = real && RegCreateKeyExW(real, Wide(redirectedPath_).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (key) RegCloseKey(key);
    if (!made || StandInForCurrentUser(redirectedPath_)) {
        if (made) RegDeleteTreeW(real, Wide(redirectedPath_).c_str());
        if (real) RegCloseKey(real);
        Restore("BS2_REGISTRY", previousFile_);
        throw std::runtime_error("can't redirect HKEY_CURRENT_USER to a key of the test's own");
    }
    RegCloseKey(real);
    Redirections().push_back(redirectedPath_);
    previousKey_ = Replace("BS2_REGISTRY_KEY", redirectedPath_);
#endif
}

TempHive::~TempHive() {
#ifdef _WIN32
    // Back to the redirection of the hive around this one (nested hives end first), or to the
    // real HKEY_CURRENT_USER, where this one's key is then deleted.
    auto& redirections = Redirections();
    std::erase(redirections, redirectedPath_);
    StandInForCurrentUser(redirections.empty() ? std::string() : redirections.back());
    if (HKEY real = RealCurrentUser()) {
        RegDeleteTreeW(real, Wide(redirectedPath_).c_str());
        RegCloseKey(real);
    }
    Restore("BS2_REGISTRY_KEY", previousKey_);
#endif
    Restore("BS2_REGISTRY", previousFile_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

TempDir::TempDir() : dir_(MakeTempDir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}
