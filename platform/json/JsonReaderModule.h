#pragma once
// The boundary between the JSON layer and its reader module (off Windows). The reader, on
// simdjson, is built as a module that the first parse opens (JsonReaderLoader_posix.cpp), so a
// program that parses nothing never maps simdjson; the module holds JsonSimdReader.cpp and
// exports one entry point (JsonReaderModule_posix.cpp). Both sides are built from this tree by
// the same compiler, so the entry passes the layer's own types.

#include <cstddef>
#include <string>

#include "platform/json/Json.h"
#include "platform/json/JsonArena.h"

namespace json_detail {

// The module's file name, found through the program's run path (the build tree's library folder,
// or lib/ormel-door-opener beside the installed program's bin folder).
inline constexpr const char kReaderModule[] = "libormel-json-reader.so";
inline constexpr const char kReaderEntry[] = "ormel_read_json";

// Reads the `length` bytes at `text` into `arena` (`padded` as for ReadJson): true with `*root`
// set, or false with `*error` set to the message ReadJson raises. Never throws: no exception
// crosses the module boundary.
using ReaderEntry = bool (*)(const char* text, std::size_t length, bool padded, TJSONDocument::Arena* arena,
                             TJSONValue* root, std::string* error) noexcept;

}  // namespace json_detail
