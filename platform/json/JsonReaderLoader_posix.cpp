// ReadJson for the JSON layer off Windows: forwards to the reader module, which the first call
// opens (thread-safe, once per process; it stays loaded until the process ends). A program that
// parses nothing so never maps the module nor simdjson behind it.

#include "platform/json/JsonReaderModule.h"
#include "platform/json/JsonSimdReader.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "platform/base/Exception.h"

namespace {

struct LoadedReader {
    json_detail::ReaderEntry entry = nullptr;
    std::string failure;  // why the module could not be used, when entry is null
};

const LoadedReader& Reader() {
    static LoadedReader reader;
    static std::once_flag once;
    std::call_once(once, [] {
        void* module = dlopen(json_detail::kReaderModule, RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            reader.failure = why ? why : json_detail::kReaderModule;
            return;
        }
        reader.entry = reinterpret_cast<json_detail::ReaderEntry>(dlsym(module, json_detail::kReaderEntry));
        if (reader.entry == nullptr) reader.failure = std::string(json_detail::kReaderModule) + " has no reader";
    });
    return reader;
}

}  // namespace

TJSONValue ReadJson(std::string_view text, TJSONDocument::Arena& arena) {
    const LoadedReader& reader = Reader();
    if (reader.entry == nullptr) throw Exception("The JSON reader can't be loaded: " + reader.failure);
    TJSONValue root;
    std::string error;
    if (!reader.entry(text.data(), text.size(), &arena, &root, &error))
        throw Exception(error.empty() ? std::string("Invalid JSON: the reader failed") : error);
    return root;
}
