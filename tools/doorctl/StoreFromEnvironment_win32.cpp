#include "tools/doorctl/StoreFromEnvironment.h"

#include "platform/base/Text.h"
#include "platform/registry/Registry.h"

#include <windows.h>

std::optional<std::string> UseStoreNamedByEnvironment() {
    const wchar_t* const variable = L"BS2_REGISTRY_KEY";
    const DWORD units = GetEnvironmentVariableW(variable, nullptr, 0);  // with the terminating zero
    if (units <= 1) return std::nullopt;                                 // not set, or empty
    std::u16string path(units, u'\0');
    path.resize(GetEnvironmentVariableW(variable, reinterpret_cast<wchar_t*>(path.data()), units));
    if (const auto problem = StandInForCurrentUser(Utf16ToUtf8(path)))
        return "BS2_REGISTRY_KEY names a key doorctl can't work on: " + *problem;
    return std::nullopt;
}
