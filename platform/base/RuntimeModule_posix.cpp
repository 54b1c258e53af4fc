#include "platform/base/RuntimeModule.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// The folders the dynamic loader searches for the program's own libraries, in its order
// (LD_LIBRARY_PATH, the program's run path with $ORIGIN expanded, the system's folders). The
// module is looked up there by hand rather than by handing dlopen a bare name: dlopen searches the
// run path of the object that calls it, and a sanitizer's runtime, which wraps dlopen, has none.
std::vector<std::string> ProgramSearchPath() {
    std::vector<std::string> folders;
    void* program = dlopen(nullptr, RTLD_NOW);
    if (program == nullptr) return folders;
    Dl_serinfo size{};
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        // Dl_serinfo holds pointers: the buffer must be aligned for them.
        std::unique_ptr<Dl_serinfo[]> buffer(new Dl_serinfo[size.dls_size / sizeof(Dl_serinfo) + 1]);
        Dl_serinfo* info = buffer.get();
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned int i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
        }
    }
    dlclose(program);
    return folders;
}

}  // namespace

void* OpenModuleEntry(const char* file, const char* entry, std::string& failure) {
    // dlopen is thread-safe and counts references: opening an open module returns it again.
    std::string found;
    for (const std::string& folder : ProgramSearchPath()) {
        std::string path = folder + "/" + file;
        if (access(path.c_str(), F_OK) == 0) {
            found = std::move(path);
            break;
        }
    }
    // A module found but refused keeps the loader's reason for it (a missing library, a missing
    // symbol); one found nowhere gets the loader's own search and message.
    void* module = dlopen(found.empty() ? file : found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        failure = why ? why : std::string(file) + ": cannot be opened";
        return nullptr;
    }
    void* symbol = dlsym(module, entry);
    if (symbol == nullptr) failure = std::string(file) + " has no entry point " + entry;
    return symbol;
}
