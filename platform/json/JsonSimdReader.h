#pragma once
// The reader of JSON texts (private to platform/json): simdjson's stage 1 (UTF-8 checked, strings
// and structural characters found), then the tree built here in one pass over its index: members
// in the order of the text, duplicates kept, numbers as their text (checked for syntax and for
// the range of a double). The pass keeps its own heap stacks, so nesting depth never costs call
// stack.
//
// Buffers: simdjson's stage-1 index and the staging stacks are kept per thread and reused, grown
// to the largest text read (texts above 128 MiB get their own, freed after). Strings without
// escapes, keys and numbers are views into the text read: the caller's own text when it comes
// padded, else a padded copy of it in the document's arena.

#include <string_view>

#include "platform/json/Json.h"
#include "platform/json/JsonArena.h"

// The root of `text`, its tree in `arena`. `padded`: `text` is followed by
// TJSONDocument::kReadPadding readable zero bytes, and is read where it is (the tree then points
// into it); otherwise it is copied into the arena with that padding. Raises
// Exception("Invalid JSON: <reason> (at byte N)") when the text is not one JSON text.
TJSONValue ReadJson(std::string_view text, bool padded, TJSONDocument::Arena& arena);
