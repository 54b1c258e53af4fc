#include "app/TAPIRegistry.h"

#include "app/Parameters.h"
#include "platform/base/Exception.h"

TAPIRegistry::TAPIRegistry(const std::string& carpeta, bool CanCreate) : TRegistry(KEY_READ | KEY_WRITE) {
    const std::string path = std::string(kFolderPrefix) + carpeta;
    const std::string failure = "Error opening " + path;
    bool opened = false;
    try {
        SetRootKey(registry_root);
        opened = OpenKey(path, CanCreate);
    } catch (const std::exception& e) {
        throw Exception(failure + ": " + e.what());
    }
    if (!opened) throw Exception(OpenFailure().empty() ? failure : failure + ": " + OpenFailure());
}

std::string TAPIRegistry::GetString(const std::string& carpeta, const std::string& name) {
    TAPIRegistry reg(carpeta, true);
    return reg.ReadString(name);
}

void TAPIRegistry::SetString(const std::string& carpeta, const std::string& name, const std::string& value) {
    TAPIRegistry reg(carpeta, true);
    reg.WriteString(name, value);
    reg.CloseKey();
}

std::int32_t TAPIRegistry::GetInteger(const std::string& carpeta, const std::string& name) {
    // Opened outside the try block, so a failure to open keeps its own message instead of the one
    // about a missing integer.
    TAPIRegistry reg(carpeta, true);
    try {
        return reg.ReadInteger(name);
    } catch (const std::exception&) {
        throw Exception("\"" + name + "\" integer don't exists.");
    }
}

void TAPIRegistry::SetInteger(const std::string& carpeta, const std::string& name, std::int32_t value) {
    TAPIRegistry reg(carpeta, true);
    reg.WriteInteger(name, value);
    reg.CloseKey();
}

bool TAPIRegistry::GetBool(const std::string& carpeta, const std::string& name) {
    // A folder that can't be opened still raises here; only a failed read turns into false.
    TAPIRegistry reg(carpeta, true);
    try {
        return reg.ReadBool(name);
    } catch (const std::exception&) {
        return false;
    }
}

bool TAPIRegistry::GetBoolExcept(const std::string& carpeta, const std::string& name) {
    TAPIRegistry reg(carpeta, true);
    return reg.ReadBool(name);
}

void TAPIRegistry::SetBool(const std::string& carpeta, const std::string& name, bool value) {
    TAPIRegistry reg(carpeta, true);
    reg.WriteBool(name, value);
    reg.CloseKey();
}

void TAPIRegistry::DelValue(const std::string& carpeta, const std::string& name) {
    TAPIRegistry reg(carpeta, true);
    reg.DeleteValue(name);
}
