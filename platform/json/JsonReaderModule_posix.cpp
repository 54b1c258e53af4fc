// The reader module's one exported entry point: ReadJson behind a plain function that reports
// failures as text (see JsonReaderModule.h). Everything else in the module is hidden.

#include "platform/json/JsonReaderModule.h"

#include <exception>
#include <new>
#include <string_view>
#include <type_traits>

#include "platform/json/JsonSimdReader.h"

extern "C" __attribute__((visibility("default"))) bool ormel_read_json(
    const char* text, std::size_t length, bool padded, TJSONDocument::Arena* arena, TJSONValue* root,
    std::string* error) noexcept {
    try {
        *root = ReadJson(std::string_view(text, length), padded, *arena);
        return true;
    } catch (const std::exception& e) {
        try {
            *error = e.what();
        } catch (...) {
            return false;  // no memory for the message either: the caller reports the failure bare
        }
    } catch (...) {
        error->clear();
    }
    return false;
}

// The entry's type is the one the loader casts to.
static_assert(std::is_same_v<decltype(&ormel_read_json), json_detail::ReaderEntry>);
