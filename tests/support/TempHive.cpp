#include "tests/support/TempHive.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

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
}

TempHive::~TempHive() {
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
