#pragma once
// TAPIRegistry: the only way into the settings folder. An instance is the key
// "\SYSTEM\CurrentControlSet\Services\" + carpeta below registry_root, opened with KEY_READ|KEY_WRITE.
// The class operations each open the folder (creating it when missing), do one thing and close it.
// Every failure reaches the caller as the plain Exception.

#include "platform/registry/Registry.h"

#include <cstdint>
#include <string>

class TAPIRegistry : public TRegistry {
public:
    static constexpr const char* kFolderPrefix = "\\SYSTEM\\CurrentControlSet\\Services\\";

    // Fails with "Error opening \SYSTEM\CurrentControlSet\Services\" + carpeta when the key can't
    // be opened (or created, with CanCreate), followed by ": " and the store's reason when it has
    // one (a damaged or unusable hive, named; the system's reason on Windows).
    TAPIRegistry(const std::string& carpeta, bool CanCreate);

    // A missing value gives "".
    static std::string GetString(const std::string& carpeta, const std::string& name);
    static void SetString(const std::string& carpeta, const std::string& name, const std::string& value);
    // Any read failure becomes "\"" + name + "\" integer don't exists."
    static std::int32_t GetInteger(const std::string& carpeta, const std::string& name);
    static void SetInteger(const std::string& carpeta, const std::string& name, std::int32_t value);
    // Any read failure gives false.
    static bool GetBool(const std::string& carpeta, const std::string& name);
    // Read failures pass on with the registry's message.
    static bool GetBoolExcept(const std::string& carpeta, const std::string& name);
    static void SetBool(const std::string& carpeta, const std::string& name, bool value);
    // Removing a value that doesn't exist is not an error.
    static void DelValue(const std::string& carpeta, const std::string& name);
};
