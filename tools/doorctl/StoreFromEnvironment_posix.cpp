#include "tools/doorctl/StoreFromEnvironment.h"

std::optional<std::string> UseStoreNamedByEnvironment() { return std::nullopt; }
