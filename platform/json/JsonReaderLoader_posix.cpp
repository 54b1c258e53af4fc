// ReadJson for the JSON layer off Windows: forwards to the reader module, which the first call
// opens (once per process). A program that parses nothing so never maps the module nor the
// simdjson library behind it.

#include "platform/json/JsonReaderModule.h"
#include "platform/json/JsonSimdReader.h"

#include <string>

#include "platform/base/Exception.h"
#include "platform/base/RuntimeModule.h"

namespace {

struct LoadedReader {
    json_detail::ReaderEntry entry = nullptr;
    std::string failure;  // why the module could not be used, when entry is null
};

const LoadedReader& Reader() {
    static const LoadedReader reader = [] {
        LoadedReader loaded;
        loaded.entry = reinterpret_cast<json_detail::ReaderEntry>(
            OpenModuleEntry(json_detail::kReaderModule, json_detail::kReaderEntry, loaded.failure));
        return loaded;
    }();
    return reader;
}

}  // namespace

TJSONValue ReadJson(std::string_view text, bool padded, TJSONDocument::Arena& arena) {
    const LoadedReader& reader = Reader();
    if (reader.entry == nullptr) throw Exception("The JSON reader can't be loaded: " + reader.failure);
    TJSONValue root;
    std::string error;
    if (!reader.entry(text.data(), text.size(), padded, &arena, &root, &error))
        throw Exception(error.empty() ? std::string("Invalid JSON: the reader failed") : error);
    return root;
}
