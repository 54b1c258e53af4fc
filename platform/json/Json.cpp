#include "platform/json/Json.h"

#include <charconv>
#include <cstring>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/json/Utf8Check.h"

static_assert(std::is_trivially_copyable_v<TJSONValue>);
static_assert(std::is_trivially_copyable_v<TJSONPair>);

namespace {

const char kNullText[] = "null";
const char kTrueText[] = "true";
const char kFalseText[] = "false";
const char kEmptyText[] = "";

const TJSONValue kEmptyObject{nullptr, 0, TJSONKind::Object};

TJSONValue Scalar(TJSONKind kind, const char* text, std::size_t length) {
    return TJSONValue{text, static_cast<std::uint32_t>(length), kind};
}

}  // namespace

namespace {

// Where the arenas take their blocks: like global new, except that each thread keeps the largest
// block it freed (up to 64 MiB) for its next document. A client parses one large reply after
// another; the C library hands large blocks back to the system at once, and touching fresh pages
// for every reply cost as much again as the parse. A thread touches only its own kept block, so
// a document may be freed on another thread than the one that made it.
class RecycledBlocks final : public std::pmr::memory_resource {
public:
    // Never destroyed: documents in static storage may be freed after every other static.
    static RecycledBlocks& Get() {
        static RecycledBlocks* const blocks = new RecycledBlocks;
        return *blocks;
    }

private:
    struct alignas(std::max_align_t) Header {
        std::size_t size;  // usable bytes after the header
    };
    // Trivially destructible, so valid until the thread's very end.
    struct Kept {
        Header* block = nullptr;
        bool closed = false;  // the thread is ending: keep nothing more
    };
    // Frees the kept block when the thread ends.
    struct Release {
        ~Release() {
            ::operator delete(kept.block);
            kept.block = nullptr;
            kept.closed = true;
        }
        void Arm() {}
    };
    static constexpr std::size_t kMaxKept = std::size_t{64} << 20;
    static thread_local Kept kept;
    static thread_local Release release;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (alignment > alignof(Header)) return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        release.Arm();
        Header* block = nullptr;
        // Not for a block of less than a quarter: a small document would pin the large block.
        if (kept.block && kept.block->size >= bytes && kept.block->size / 4 <= bytes) {
            block = kept.block;
            kept.block = nullptr;
        } else {
            block = static_cast<Header*>(::operator new(sizeof(Header) + bytes));
            block->size = bytes;
        }
        return block + 1;
    }
    void do_deallocate(void* pointer, std::size_t bytes, std::size_t alignment) override {
        if (alignment > alignof(Header)) return std::pmr::new_delete_resource()->deallocate(pointer, bytes, alignment);
        Header* block = static_cast<Header*>(pointer) - 1;
        if (!kept.closed && block->size <= kMaxKept && (!kept.block || kept.block->size < block->size)) {
            release.Arm();
            std::swap(kept.block, block);
        }
        ::operator delete(block);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

thread_local RecycledBlocks::Kept RecycledBlocks::kept;
thread_local RecycledBlocks::Release RecycledBlocks::release;

}  // namespace

// All nodes, child arrays and texts of one document. Freed at once, without walking the tree.
struct TJSONDocument::Arena {
    explicit Arena(std::size_t initialSize) : resource(initialSize, &RecycledBlocks::Get()) {}

    template <class T>
    T* AllocateArray(std::size_t count) {
        return static_cast<T*>(resource.allocate(count * sizeof(T), alignof(T)));
    }
    char* CopyText(const char* text, std::size_t length) {
        if (length == 0) return const_cast<char*>(kEmptyText);
        char* copy = static_cast<char*>(resource.allocate(length, 1));
        std::memcpy(copy, text, length);
        return copy;
    }

    std::pmr::monotonic_buffer_resource resource;
};

// ----- Parsing ---------------------------------------------------------------------------------

namespace {

// Builds the tree from the parser's events. Children of the containers being read wait on two
// heap stacks (values, and keys of object members); a finished container moves its children into
// one arena array. Nesting depth therefore costs heap, never call stack.
class TreeBuilder {
public:
    // `checkSurrogates`: whether the text holds an escape that may name a low surrogate.
    TreeBuilder(TJSONDocument::Arena& arena, bool checkSurrogates)
        : FArena(arena), FCheckSurrogates(checkSurrogates) {
        FValues.reserve(256);
        FKeys.reserve(256);
    }

    bool Null() { return Push(Scalar(TJSONKind::Null, kNullText, 4)); }
    bool Bool(bool b) {
        return Push(b ? Scalar(TJSONKind::True, kTrueText, 4) : Scalar(TJSONKind::False, kFalseText, 5));
    }
    // Numbers arrive as their text (numbers-as-strings parsing); the typed events never fire.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return Push(Scalar(TJSONKind::Number, Text(str, length, copy), length));
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        if (FCheckSurrogates && HoldsSurrogate(str, length)) return false;
        return Push(Scalar(TJSONKind::String, Text(str, length, copy), length));
    }
    bool StartObject() { return true; }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) {
        if (FCheckSurrogates && HoldsSurrogate(str, length)) return false;
        FKeys.push_back({Text(str, length, copy), length});
        return true;
    }
    bool EndObject(rapidjson::SizeType memberCount) {
        TJSONPair* pairs = nullptr;
        if (memberCount > 0) {
            pairs = FArena.AllocateArray<TJSONPair>(memberCount);
            const std::size_t valueBase = FValues.size() - memberCount;
            const std::size_t keyBase = FKeys.size() - memberCount;
            for (std::size_t i = 0; i < memberCount; ++i) {
                pairs[i].FKey = FKeys[keyBase + i].text;
                pairs[i].FKeyLength = FKeys[keyBase + i].length;
                pairs[i].FValue = FValues[valueBase + i];
            }
            FValues.resize(valueBase);
            FKeys.resize(keyBase);
        }
        return Push(TJSONValue{pairs, memberCount, TJSONKind::Object});
    }
    bool StartArray() { return true; }
    bool EndArray(rapidjson::SizeType elementCount) {
        TJSONValue* elements = nullptr;
        if (elementCount > 0) {
            elements = FArena.AllocateArray<TJSONValue>(elementCount);
            const std::size_t base = FValues.size() - elementCount;
            std::memcpy(static_cast<void*>(elements), FValues.data() + base,
                        elementCount * sizeof(TJSONValue));
            FValues.resize(base);
        }
        return Push(TJSONValue{elements, elementCount, TJSONKind::Array});
    }

    TJSONValue Result() const { return FValues.back(); }
    // A string held an unpaired surrogate escape; the parse was stopped there.
    bool SurrogateFound() const { return FSurrogateFound; }

private:
    struct KeyRef {
        const char* text;
        std::uint32_t length;
    };

    // The text itself is valid UTF-8 (checked before parsing), so an encoded surrogate in a
    // decoded string can only come from an escape of a low surrogate without its high one,
    // which the parser lets through.
    bool HoldsSurrogate(const char* str, std::size_t length) {
        const char* at = static_cast<const char*>(std::memchr(str, 0xED, length));
        while (at != nullptr) {
            const std::size_t rest = length - static_cast<std::size_t>(at - str);
            if (rest >= 2 && static_cast<unsigned char>(at[1]) >= 0xA0) {
                FSurrogateFound = true;
                return true;
            }
            at = rest > 1 ? static_cast<const char*>(std::memchr(at + 1, 0xED, rest - 1)) : nullptr;
        }
        return false;
    }

    bool Push(const TJSONValue& value) {
        FValues.push_back(value);
        return true;
    }
    // In-situ texts already live in the arena's copy of the input; others are copied.
    const char* Text(const char* str, std::size_t length, bool copy) {
        if (length == 0) return kEmptyText;
        return copy ? FArena.CopyText(str, length) : str;
    }

    TJSONDocument::Arena& FArena;
    std::vector<TJSONValue> FValues;
    std::vector<KeyRef> FKeys;
    const bool FCheckSurrogates;
    bool FSurrogateFound = false;
};

// Whether `text` holds "\\u" followed by d or D and c to f (either case): an escape that may
// name a low surrogate. Escapes are rare in replies, so this one scan spares checking every
// decoded string.
bool MayEscapeLowSurrogate(std::string_view text) {
    const auto lower = [](char c) { return static_cast<char>(c | 0x20); };
    std::size_t at = text.find('\\');
    while (at != std::string_view::npos) {
        if (at + 3 < text.size() && text[at + 1] == 'u' && lower(text[at + 2]) == 'd' && lower(text[at + 3]) >= 'c' &&
            lower(text[at + 3]) <= 'f') {
            return true;
        }
        at = text.find('\\', at + 2);
    }
    return false;
}

}  // namespace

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

TJSONDocument TJSONDocument::Parse(std::string_view text) {
    if (text.size() >= 0xFFFFFFFFu) throw Exception("JSON text too large");
    // The in-situ parser stops at a NUL byte; one inside the text would hide what follows.
    if (std::memchr(text.data(), '\0', text.size()) != nullptr) {
        throw Exception("Invalid JSON: the text holds a NUL byte");
    }
    if (const std::size_t bad = InvalidUtf8Offset(text); bad != std::string_view::npos) {
        throw Exception("Invalid JSON: the text is not valid UTF-8 (at byte " +
                        IntToStr(static_cast<std::int64_t>(bad)) + ")");
    }

    TJSONDocument document;
    // Input copy plus nodes: about three times the text for typical replies, so one block
    // usually holds the whole document; the arena grows beyond.
    document.FArena = std::make_unique<Arena>(text.size() * 3 + 256);
    Arena& arena = *document.FArena;

    char* buffer = arena.AllocateArray<char>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';

    TreeBuilder builder(arena, MayEscapeLowSurrogate(text));
    rapidjson::InsituStringStream stream(buffer);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseIterativeFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
    if (builder.SurrogateFound()) {
        throw Exception("Invalid JSON: a \\u escape names a lone surrogate (before byte " +
                        IntToStr(static_cast<std::int64_t>(result.Offset())) + ")");
    }
    if (result.IsError()) {
        throw Exception(std::string("Invalid JSON: ") + rapidjson::GetParseError_En(result.Code()) +
                        " (at byte " + IntToStr(static_cast<std::int64_t>(result.Offset())) + ")");
    }
    TJSONValue* root = arena.AllocateArray<TJSONValue>(1);
    *root = builder.Result();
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
        switch (node->FKind) {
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
                        pairs[i].FKey = arena.CopyText(pairs[i].FKey, pairs[i].FKeyLength);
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

std::size_t TJSONValue::Count() const {
    return (FKind == TJSONKind::Object || FKind == TJSONKind::Array) ? FSize : 0;
}

std::span<const TJSONPair> TJSONValue::Pairs() const {
    if (FKind != TJSONKind::Object) throw Exception("JSON value is not an object");
    return {static_cast<const TJSONPair*>(FData), FSize};
}

std::span<const TJSONValue> TJSONValue::Elements() const {
    if (FKind != TJSONKind::Array) throw Exception("JSON value is not an array");
    return {static_cast<const TJSONValue*>(FData), FSize};
}

const TJSONValue* TJSONValue::Find(std::string_view key) const {
    if (FKind != TJSONKind::Object) return nullptr;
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

std::string_view TJSONValue::Text() const {
    if (FKind == TJSONKind::Object || FKind == TJSONKind::Array) return {};
    return {static_cast<const char*>(FData), FSize};
}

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
            writer.Key(pair.FKey, pair.FKeyLength);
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

std::string JSONEscape(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 8);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}
