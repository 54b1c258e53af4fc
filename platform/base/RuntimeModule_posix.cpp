#include "platform/base/RuntimeModule.h"

#include <dlfcn.h>

void* OpenModuleEntry(const char* file, const char* entry, std::string& failure) {
    // dlopen is thread-safe and counts references: opening an open module returns it again.
    void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        failure = why ? why : std::string(file) + ": cannot be opened";
        return nullptr;
    }
    void* symbol = dlsym(module, entry);
    if (symbol == nullptr) failure = std::string(file) + " has no entry point " + entry;
    return symbol;
}
