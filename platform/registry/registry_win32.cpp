// TRegistry on Windows: the real registry API, with UTF-16 at the edge. The typed reads and
// writes are in RegistryValues.cpp. RegistryTransaction does nothing here: the registry has no
// transactions we use, so changes apply as they are made and callers validate first.

#include "platform/registry/Registry.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

#include <iterator>
#include <string_view>

namespace {
std::wstring Wide(std::string_view utf8) {
    const std::u16string units = Utf8ToUtf16(utf8);
    return std::wstring(units.begin(), units.end());  // wchar_t is one UTF-16 unit on Windows
}

std::string Narrow(const wchar_t* text, std::size_t length) {
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

bool IsRelative(const std::string& key) { return key.empty() || key[0] != '\\'; }

std::string WithoutLeadingSlash(const std::string& key) { return IsRelative(key) ? key : key.substr(1); }

std::string JoinPath(const std::string& base, std::string sub) {
    if (!sub.empty() && sub.back() == '\\') sub.pop_back();
    if (base.empty()) return sub;
    if (sub.empty()) return base;
    return base + "\\" + sub;
}
}  // namespace

struct TRegistry::Impl {
    REGSAM access = KEY_ALL_ACCESS;
    HKEY root = HKEY_CURRENT_USER;
    HKEY key = nullptr;
    std::string path;

    // The key a path starts from: the open key for a relative path, else the root.
    HKEY Base(const std::string& path) const { return (IsRelative(path) && key) ? key : root; }
};

TRegistry::TRegistry(std::uint32_t access) : impl_(std::make_unique<Impl>()) { impl_->access = access; }

TRegistry::~TRegistry() { CloseKey(); }

HKEY TRegistry::RootKey() const { return impl_->root; }

void TRegistry::SetRootKey(HKEY root) {
    CloseKey();
    impl_->root = root;
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::wstring sub = Wide(WithoutLeadingSlash(key));
    HKEY opened = nullptr;
    const LONG rc = canCreate ? RegCreateKeyExW(impl_->Base(key), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                impl_->access, nullptr, &opened, nullptr)
                              : RegOpenKeyExW(impl_->Base(key), sub.c_str(), 0, impl_->access, &opened);
    if (rc != ERROR_SUCCESS) return false;
    const std::string path = (IsRelative(key) && impl_->key) ? JoinPath(impl_->path, key)
                                                             : JoinPath({}, WithoutLeadingSlash(key));
    CloseKey();
    impl_->key = opened;
    impl_->path = path;
    return true;
}

void TRegistry::CloseKey() {
    if (impl_->key) RegCloseKey(impl_->key);
    impl_->key = nullptr;
    impl_->path.clear();
}

bool TRegistry::HasCurrentKey() const { return impl_->key != nullptr; }

std::string TRegistry::CurrentPath() const { return impl_->path; }

std::optional<RegRawValue> TRegistry::ReadRaw(const std::string& name) {
    if (!impl_->key) return std::nullopt;
    const std::wstring wname = Wide(name);
    RegRawValue value;
    DWORD type = 0;
    DWORD size = 0;
    LONG rc = RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, nullptr, &size);
    while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
        value.data.resize(size);
        rc = RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, size ? value.data.data() : nullptr, &size);
        if (rc == ERROR_SUCCESS) {  // the value may have shrunk between the two calls
            value.data.resize(size);
            value.type = type;
            return value;
        }
    }
    // Missing, not readable with this instance's rights, or in a key deleted meanwhile.
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_ACCESS_DENIED || rc == ERROR_KEY_DELETED) return std::nullopt;
    throw Exception("Failed to get data for '" + name + "'");
}

void TRegistry::WriteRaw(const std::string& name, const RegRawValue& value) {
    const LONG rc = impl_->key ? RegSetValueExW(impl_->key, Wide(name).c_str(), 0, value.type,
                                                value.data.empty() ? nullptr : value.data.data(),
                                                static_cast<DWORD>(value.data.size()))
                               : ERROR_INVALID_HANDLE;
    if (rc != ERROR_SUCCESS) throw Exception("Failed to set data for '" + name + "'");
}

bool TRegistry::DeleteValue(const std::string& name) {
    return impl_->key && RegDeleteValueW(impl_->key, Wide(name).c_str()) == ERROR_SUCCESS;
}

bool TRegistry::KeyExists(const std::string& key) {
    HKEY probe = nullptr;
    if (RegOpenKeyExW(impl_->Base(key), Wide(WithoutLeadingSlash(key)).c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS)
        return false;
    RegCloseKey(probe);
    return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
    const std::string sub = JoinPath({}, WithoutLeadingSlash(key));
    if (sub.empty()) return false;  // never the base key itself
    return RegDeleteTreeW(impl_->Base(key), Wide(sub).c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> TRegistry::GetKeyNames() {
    std::vector<std::string> names;
    if (!impl_->key) return names;
    wchar_t buffer[256];  // a key name has at most 255 characters
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(std::size(buffer));
        if (RegEnumKeyExW(impl_->key, index, buffer, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(Narrow(buffer, length));
    }
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() {
    std::vector<std::string> names;
    if (!impl_->key) return names;
    std::wstring buffer(16384, L'\0');  // a value name has at most 16383 characters
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(buffer.size());
        if (RegEnumValueW(impl_->key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(Narrow(buffer.data(), length));
    }
    return names;
}

RegistryTransaction::RegistryTransaction() = default;

RegistryTransaction::~RegistryTransaction() = default;

void RegistryTransaction::Commit() { done_ = true; }
