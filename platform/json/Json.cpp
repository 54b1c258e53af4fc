#include "platform/json/Json.h"

#include "platform/base/Exception.h"

struct TJSONDocument::Arena {};

TJSONDocument::TJSONDocument() : FArena(std::make_unique<Arena>()), FRoot(nullptr) {}
TJSONDocument::~TJSONDocument() = default;
TJSONDocument::TJSONDocument(TJSONDocument&&) noexcept = default;
TJSONDocument& TJSONDocument::operator=(TJSONDocument&&) noexcept = default;
TJSONDocument TJSONDocument::Parse(std::string_view) { throw Exception("not implemented"); }
TJSONDocument TJSONDocument::Copy(const TJSONValue&) { throw Exception("not implemented"); }
const TJSONValue& TJSONDocument::Root() const { throw Exception("not implemented"); }
std::span<const TJSONPair> TJSONValue::Pairs() const { throw Exception("not implemented"); }
std::string JSONEscape(std::string_view) { throw Exception("not implemented"); }
