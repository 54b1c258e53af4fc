#include "platform/json/Json.h"
#include "platform/json/JsonArena.h"
#include "platform/json/JsonSimdReader.h"

#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/json/Utf8Check.h"

static_assert(std::is_trivially_copyable_v<TJSONValue>);
static_assert(std::is_trivially_copyable_v<TJSONPair>);
static_assert(sizeof(TJSONValue) == 16 && sizeof(TJSONPair) == 24);

namespace {

const TJSONValue kEmptyObject{nullptr, 0, TJSONValue::Tag(TJSONKind::Object)};

}  // namespace

// ----- Parsing ---------------------------------------------------------------------------------

TJSONDocument::TJSONDocument() = default;
TJSONDocument::~TJSONDocument() = default;

TJSONDocument::TJSONDocument(TJSONDocument&& other) noexcept
    : FArena(std::move(other.FArena)), FRoot(other.FRoot) {
    other.FRoot = nullptr;
}

TJSONDocument& TJSONDocument::operator=(TJSONDocument&& other) noexcept {
    if (this != &other) {
        FArena = std::move(other.FArena);
        FRoot = other.FRoot;
        other.FRoot = nullptr;
    }
    return *this;
}

const TJSONValue& TJSONDocument::Root() const { return FRoot ? *FRoot : kEmptyObject; }

const TJSONValue& TJSONDocument::EmptyObject() { return kEmptyObject; }

TJSONDocument TJSONDocument::Parse(std::string_view text) { return Read(text, false); }

TJSONDocument TJSONDocument::ParseInPlace(std::string& text) {
    const std::size_t size = text.size();
    if (text.capacity() - size < kReadPadding) return Read(text, false);
    // The padding is written into the spare capacity (no reallocation: it fits) and taken off
    // again whatever the parse gives; what it reads of the text stays where it is.
    text.append(kReadPadding, '\0');
    struct Unpad {
        std::string& text;
        std::size_t size;
        ~Unpad() { text.resize(size); }
    } unpad{text, size};
    return Read(std::string_view(text.data(), size), true);
}

TJSONDocument TJSONDocument::Read(std::string_view text, bool padded) {
    if (text.size() >= 0xFFFFFFFFu) throw Exception("JSON text too large");

    TJSONDocument document;
    // Sized to need: the nodes of a typical reply (up to about twice its text: a member is 24
    // bytes) and the text's copy when it is not read in place, so one block usually holds it;
    // the arena grows beyond.
    document.FArena = std::make_unique<Arena>(text.size() * (padded ? 2 : 3) + 512);
    Arena& arena = *document.FArena;
    TJSONValue* root = arena.AllocateArray<TJSONValue>(1);
    try {
        *root = ReadJson(text, padded, arena);
    } catch (const Exception&) {
        // The reader checks UTF-8 before anything else; this names where it fails, and takes the
        // place of any other reason, as the text is not JSON from that byte on.
        if (const std::size_t bad = InvalidUtf8Offset(text); bad != std::string_view::npos) {
            throw Exception("Invalid JSON: the text is not valid UTF-8 (at byte " +
                            IntToStr(static_cast<std::int64_t>(bad)) + ")");
        }
        throw;
    }
    document.FRoot = root;
    return document;
}

TJSONDocument TJSONDocument::Copy(const TJSONValue& value) {
    TJSONDocument document;
    document.FArena = std::make_unique<Arena>(1024);
    Arena& arena = *document.FArena;
    TJSONValue* root = arena.AllocateArray<TJSONValue>(1);
    *root = value;

    // Every node in `pending` already lives in the new arena but still points at the source's
    // children or text; each step gives one node its own copies.
    std::vector<TJSONValue*> pending{root};
    while (!pending.empty()) {
        TJSONValue* node = pending.back();
        pending.pop_back();
        switch (node->Kind()) {
            case TJSONKind::String:
            case TJSONKind::Number:
                node->FData = arena.CopyText(static_cast<const char*>(node->FData), node->FSize);
                break;
            case TJSONKind::Array:
                if (node->FSize > 0) {
                    TJSONValue* elements = arena.AllocateArray<TJSONValue>(node->FSize);
                    std::memcpy(static_cast<void*>(elements), node->FData, node->FSize * sizeof(TJSONValue));
                    node->FData = elements;
                    for (std::uint32_t i = 0; i < node->FSize; ++i) pending.push_back(&elements[i]);
                }
                break;
            case TJSONKind::Object:
                if (node->FSize > 0) {
                    TJSONPair* pairs = arena.AllocateArray<TJSONPair>(node->FSize);
                    std::memcpy(static_cast<void*>(pairs), node->FData, node->FSize * sizeof(TJSONPair));
                    node->FData = pairs;
                    for (std::uint32_t i = 0; i < node->FSize; ++i) {
                        // A long key gets its own copy from SetKey.
                        const std::string_view key = pairs[i].Key();
                        arena.SetKey(pairs[i], key.size() < TJSONPair::kLongKey
                                                   ? std::string_view(arena.CopyText(key.data(), key.size()), key.size())
                                                   : key);
                        pending.push_back(&pairs[i].FValue);
                    }
                }
                break;
            case TJSONKind::Null:
            case TJSONKind::True:
            case TJSONKind::False:
                break;  // static literal texts
        }
    }
    document.FRoot = root;
    return document;
}

// ----- Walks and look-ups ----------------------------------------------------------------------

void TJSONValue::RaiseNotObject() { throw Exception("JSON value is not an object"); }

void TJSONValue::RaiseNotArray() { throw Exception("JSON value is not an array"); }

std::string_view TJSONPair::LongKey() const {
    std::uint32_t length = 0;
    std::memcpy(&length, FKey - sizeof length, sizeof length);
    return {FKey, length};
}

const TJSONValue* TJSONValue::Find(std::string_view key) const {
    if (!IsObject()) return nullptr;
    for (const TJSONPair& pair : Pairs()) {
        if (pair.Key() == key) return &pair.Value();
    }
    return nullptr;
}

const TJSONValue* TJSONValue::FindPath(std::string_view path) const {
    const TJSONValue* current = this;
    std::size_t pos = 0;
    while (current != nullptr) {
        const std::size_t end = std::min(path.find_first_of(".[", pos), path.size());
        const std::string_view key = path.substr(pos, end - pos);
        if (!key.empty() || end == path.size() || path[end] == '.') current = current->Find(key);
        pos = end;
        // Indexes after the key: "[n]" as many times as written.
        while (current != nullptr && pos < path.size() && path[pos] == '[') {
            const std::size_t close = path.find(']', pos);
            if (close == std::string_view::npos) return nullptr;
            std::uint32_t index = 0;
            const char* first = path.data() + pos + 1;
            const char* last = path.data() + close;
            const auto [ptr, ec] = std::from_chars(first, last, index);
            if (first == last || ec != std::errc() || ptr != last || !current->IsArray() ||
                index >= current->FSize) {
                return nullptr;
            }
            current = &current->Elements()[index];
            pos = close + 1;
        }
        if (pos >= path.size()) return current;
        if (path[pos] != '.') return nullptr;
        ++pos;
    }
    return nullptr;
}

// ----- Value conventions -----------------------------------------------------------------------

std::int32_t TJSONValue::AsInteger() const { return StrToInt(Text()); }

bool TJSONValue::AsBoolean() const {
    const std::string_view text = Text();
    if (SameTextAscii(text, "true")) return true;
    if (SameTextAscii(text, "false")) return false;
    // A decimal number: false exactly when it is zero.
    std::string_view number = text;
    if (!number.empty() && (number.front() == '+' || number.front() == '-')) number.remove_prefix(1);
    if (!number.empty() && ((number.front() >= '0' && number.front() <= '9') || number.front() == '.')) {
        double value = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ptr == number.data() + number.size() &&
            (ec == std::errc() || ec == std::errc::result_out_of_range)) {
            // Out of range means too large or too small to represent, but not written as zero.
            return ec == std::errc::result_out_of_range || value != 0;
        }
    }
    throw Exception("'" + std::string(text) + "' is not a valid Boolean value");
}

TDateTime TJSONValue::AsISO8601() const { return ISO8601ToDate(Text()); }

// ----- Output ----------------------------------------------------------------------------------

namespace {

// Writes a tree with a heap stack of open containers, so depth costs no call stack.
// Laid-out text grows with the square of the nesting depth; past this size Format gives up with a
// plain error rather than exhaust memory on a hostile reply.
constexpr std::size_t kMaxFormattedSize = 128u << 20;

template <class Writer>
void WriteTree(const TJSONValue& root, Writer& writer, const rapidjson::StringBuffer& buffer,
               std::size_t limit) {
    struct Open {
        const TJSONValue* container;
        std::uint32_t next;
    };
    std::vector<Open> stack;

    auto writeScalar = [&writer](const TJSONValue& v) {
        const std::string_view text = v.Text();
        switch (v.Kind()) {
            case TJSONKind::Null: writer.Null(); break;
            case TJSONKind::True: writer.Bool(true); break;
            case TJSONKind::False: writer.Bool(false); break;
            case TJSONKind::Number:
                writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
                break;
            case TJSONKind::String:
                writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
                break;
            default: break;
        }
    };
    // Writes `v`; a container is opened and left on the stack for its children.
    auto begin = [&](const TJSONValue& v) {
        if (v.IsObject()) {
            writer.StartObject();
            stack.push_back({&v, 0});
        } else if (v.IsArray()) {
            writer.StartArray();
            stack.push_back({&v, 0});
        } else {
            writeScalar(v);
        }
    };

    begin(root);
    while (!stack.empty()) {
        if (buffer.GetSize() > limit) throw Exception("JSON text too large to lay out");
        Open& top = stack.back();
        const TJSONValue& container = *top.container;
        if (top.next == container.FSize) {
            if (container.IsObject()) {
                writer.EndObject(container.FSize);
            } else {
                writer.EndArray(container.FSize);
            }
            stack.pop_back();
            continue;
        }
        const std::uint32_t index = top.next++;
        if (container.IsObject()) {
            const TJSONPair& pair = static_cast<const TJSONPair*>(container.FData)[index];
            const std::string_view key = pair.Key();
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            begin(pair.Value());  // may grow the stack: `top` is not used after this
        } else {
            begin(static_cast<const TJSONValue*>(container.FData)[index]);
        }
    }
}

}  // namespace

std::string TJSONValue::ToJSON() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    WriteTree(*this, writer, buffer, SIZE_MAX);
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string TJSONValue::Format() const {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 4);
    WriteTree(*this, writer, buffer, kMaxFormattedSize);
    return std::string(buffer.GetString(), buffer.GetSize());
}

