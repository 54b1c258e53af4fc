#pragma once
// Test fixtures shared by every test: a private settings hive per test, so no test touches the
// user's own settings or another test's.

#include <filesystem>
#include <string>

// Points the settings store at a new, empty hive file in a fresh temporary folder for its
// lifetime, and restores the previous BS2_REGISTRY afterwards. The folder is removed at the end.
// On Windows, where the store is the real registry, HKEY_CURRENT_USER of this process is redirected
// to a fresh key of its own below HKCU\Software\OrmelDoorOpenerTests for the same lifetime, and that
// key is deleted at the end; a hive made inside another one hands the redirection back to it.
// BS2_REGISTRY_KEY names that key meanwhile, so a doorctl the test starts works on it too.
class TempHive {
public:
    TempHive();
    ~TempHive();
    TempHive(const TempHive&) = delete;
    TempHive& operator=(const TempHive&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path file_;
    // An environment variable as it was before the hive.
    struct Previous {
        bool set = false;
        std::string value;
    };
    static Previous Replace(const char* name, const std::string& value);
    static void Restore(const char* name, const Previous& previous);
    Previous previousFile_;  // BS2_REGISTRY
#ifdef _WIN32
    Previous previousKey_;  // BS2_REGISTRY_KEY
    std::string redirectedPath_;  // below the real HKEY_CURRENT_USER: the key it stands for meanwhile
#endif
};

// A fresh temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return dir_; }

private:
    std::filesystem::path dir_;
};
