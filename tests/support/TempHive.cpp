#include "tests/support/TempHive.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
std::filesystem::path MakeTempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "ormel-test-XXXXXX").string();
#ifdef _WIN32
    // Good enough for a test run: a unique name from the clock and a counter.
    static int counter = 0;
    std::filesystem::path p = templ.substr(0, templ.size() - 6) + std::to_string(++counter) + "-" +
                              std::to_string(std::rand());
    std::filesystem::create_directories(p);
    return p;
#else
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    return templ;
#endif
}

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

TempHive::TempHive() : dir_(MakeTempDir()), file_(dir_ / "hkcu.db") {
    if (const char* prev = std::getenv("BS2_REGISTRY")) {
        hadPrevious_ = true;
        previous_ = prev;
    }
    SetEnv("BS2_REGISTRY", file_.string());
#ifdef _WIN32
    static int counter = 0;
    redirectedPath_ = L"Software\\OrmelDoorOpenerTests\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                      std::to_wstring(++counter);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, redirectedPath_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("can't create the test's registry key");
    if (RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
        RegCloseKey(key);
        throw std::runtime_error("can't redirect HKEY_CURRENT_USER for the test");
    }
    redirectedKey_ = key;
#endif
}

TempHive::~TempHive() {
#ifdef _WIN32
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(static_cast<HKEY>(redirectedKey_));
    RegDeleteTreeW(HKEY_CURRENT_USER, redirectedPath_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, redirectedPath_.c_str());
#endif
    if (hadPrevious_)
        SetEnv("BS2_REGISTRY", previous_);
    else
        UnsetEnv("BS2_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

TempDir::TempDir() : dir_(MakeTempDir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}
