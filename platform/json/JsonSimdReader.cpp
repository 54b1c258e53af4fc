#include "platform/json/JsonSimdReader.h"

// simdjson's development checks (on in builds without NDEBUG) assume a text at most the parser's
// depth limit deep (1024 levels) and abort beyond it. Nothing here needs that limit: the walk
// keeps its own heap stack, and the on-demand parser counts depth without storing per level.
#define SIMDJSON_DEVELOPMENT_CHECKS 0
#include <simdjson.h>

#include <memory>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"

namespace od = simdjson::ondemand;

namespace {

const char kNullText[] = "null";
const char kTrueText[] = "true";
const char kFalseText[] = "false";

// Texts above this size get a parser of their own, freed after the read, so a thread does not
// keep several times such a text in parser buffers for ever.
constexpr std::size_t kReusedParserMaxBytes = std::size_t{128} << 20;

// Whether `text` holds a \u escape of a low surrogate (DC00-DFFF) that doesn't follow one of a
// high surrogate: simdjson refuses such a string as any bad string; this names the reason.
bool EscapesLoneLowSurrogate(std::string_view text) {
    const auto hex = [&text](std::size_t at, char lowFrom, char lowTo) {
        if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
        const char c = static_cast<char>(text[at + 3] | 0x20);
        return (text[at + 2] == 'd' || text[at + 2] == 'D') && c >= lowFrom && c <= lowTo;
    };
    for (std::size_t at = text.find("\\u"); at != std::string_view::npos; at = text.find("\\u", at + 2)) {
        if (hex(at, 'c', 'f') && !(at >= 6 && hex(at - 6, '8', 'b'))) return true;
    }
    return false;
}

class Failure {
public:
    Failure(simdjson::error_code code, std::size_t offset, std::string_view text)
        : code_(code), offset_(offset), text_(text) {}
    [[noreturn]] void Raise() const {
        const std::string at = IntToStr(static_cast<std::int64_t>(offset_));
        if (code_ == simdjson::STRING_ERROR && EscapesLoneLowSurrogate(text_))
            throw Exception("Invalid JSON: a \\u escape names a lone surrogate (before byte " + at + ")");
        throw Exception(std::string("Invalid JSON: ") + simdjson::error_message(code_) + " (at byte " + at + ")");
    }

private:
    simdjson::error_code code_;
    std::size_t offset_;
    std::string_view text_;
};

// The copy of the text simdjson reads, in the document's own arena with the padding simdjson's
// vector loads may run into: the tree's strings without escapes, its keys and its numbers are
// views into it, so the document owns them without a copy each.
simdjson::padded_string_view CopyPadded(std::string_view text, TJSONDocument::Arena& arena) {
    const std::size_t capacity = text.size() + simdjson::SIMDJSON_PADDING;
    char* copy = arena.AllocateArray<char>(capacity);
    std::memcpy(copy, text.data(), text.size());
    std::memset(copy + text.size(), 0, simdjson::SIMDJSON_PADDING);
    return simdjson::padded_string_view(copy, text.size(), capacity);
}

// A growable stack of trivially copyable items whose push inlines to a store; kept per thread, so
// a reply's staging costs no allocation once the largest reply has been read.
template <class T>
class Stack {
public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return items_.get(); }
    T& back() { return items_[size_ - 1]; }
    T& operator[](std::size_t i) { return items_[i]; }
    void push_back(const T& item) {
        if (size_ == capacity_) [[unlikely]] Grow();
        items_[size_++] = item;
    }
    void pop_back() { --size_; }
    void resize(std::size_t size) { size_ = size; }  // shrinks only
    void clear() { size_ = 0; }

private:
    [[gnu::noinline]] void Grow() {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : 256;
        std::unique_ptr<T[]> items(new T[capacity]);
        if (size_) std::memcpy(static_cast<void*>(items.get()), items_.get(), size_ * sizeof(T));
        items_ = std::move(items);
        capacity_ = capacity;
    }
    std::unique_ptr<T[]> items_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// An open container. The iterators' ends carry nothing (simdjson compares with the one that is
// open), so none is kept.
struct Frame {
    od::object_iterator field;
    od::array_iterator element;
    std::uint32_t count = 0;
    bool object = false;
    bool started = false;  // the first child has been read, so the next step moves on first
};

// What a thread keeps between reads: the parser and the staging stacks, grown to need.
struct ThreadReader {
    od::parser parser;
    Stack<TJSONPair> members;
    Stack<std::string_view> pendingKeys;
    Stack<Frame> frames;
};

// Builds the tree. Containers being read wait on a heap stack of frames; their children on a heap
// stack of members (a key, empty for array elements, and a value), moved into one arena array
// when the container ends. The text's nesting therefore costs heap, never call stack.
class Builder {
public:
    Builder(ThreadReader& reader, TJSONDocument::Arena& arena, std::string_view input)
        : arena_(arena), input_(input), members_(reader.members), pendingKeys_(reader.pendingKeys),
          frames_(reader.frames) {
        members_.clear();
        pendingKeys_.clear();
        frames_.clear();
    }

    TJSONValue ReadDocument(od::document& doc) {
        od::json_type type;
        Check(doc.type().get(type), doc);
        switch (type) {
            case od::json_type::object: {
                od::object object;
                Check(doc.get_object().get(object), doc);
                OpenObject(object, doc);
                break;
            }
            case od::json_type::array: {
                od::array array;
                Check(doc.get_array().get(array), doc);
                OpenArray(array, doc);
                break;
            }
            default:
                members_.push_back({nullptr, 0, ReadScalarDocument(doc, type)});
                break;
        }
        Run(doc);
        // Past the last token, the document has no current location; anything else is more text.
        const char* after = nullptr;
        if (doc.current_location().get(after) == simdjson::SUCCESS) Fail(simdjson::TRAILING_CONTENT, doc);
        return members_.back().FValue;
    }

private:
    void Run(od::document& doc) {
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.object) {
                if (frame.started) ++frame.field;
                frame.started = true;
                if (!(frame.field != od::object_iterator())) {
                    CloseObject(frame.count);
                    continue;
                }
                od::field field;
                Check((*frame.field).get(field), doc);
                const std::string_view key = ReadKey(field, doc);
                ++frame.count;
                ReadValue(field.value(), key, doc);
            } else {
                if (frame.started) ++frame.element;
                frame.started = true;
                if (!(frame.element != od::array_iterator())) {
                    CloseArray(frame.count);
                    continue;
                }
                od::value value;
                Check((*frame.element).get(value), doc);
                ++frame.count;
                ReadValue(value, {}, doc);
            }
        }
    }

    // A key without escapes is a view into the text; one with escapes is unescaped into the arena.
    std::string_view ReadKey(od::field& field, od::document& doc) {
        const char* const first = field.key().raw();
        // The text is padded and its strings are closed (stage 1 checked), so the scan ends.
        const char* last = first;
        while (*last != '"' && *last != '\\') ++last;
        if (*last == '"') return {first, static_cast<std::size_t>(last - first)};
        std::string_view key;
        Check(field.unescaped_key().get(key), doc);
        return {arena_.CopyText(key.data(), key.size()), key.size()};
    }

    // Pushes a scalar's member, or opens a container (its children follow in Run; its member is
    // pushed when it closes, with `key`, which lives in the text or the arena). May reallocate
    // frames_: callers hold no Frame reference across it.
    void ReadValue(od::value value, std::string_view key, od::document& doc) {
        od::json_type type;
        Check(value.type().get(type), doc);
        switch (type) {
            case od::json_type::object: {
                od::object object;
                Check(value.get_object().get(object), doc);
                pendingKeys_.push_back(key);
                OpenObject(object, doc);
                return;
            }
            case od::json_type::array: {
                od::array array;
                Check(value.get_array().get(array), doc);
                pendingKeys_.push_back(key);
                OpenArray(array, doc);
                return;
            }
            case od::json_type::string: {
                // The token is the quoted text and the white space after it.
                const std::string_view quoted = TrimTrailingSpace(value.raw_json_token());
                const std::string_view raw = quoted.substr(1, quoted.size() - 2);
                if (std::memchr(raw.data(), '\\', raw.size()) == nullptr) {
                    od::raw_json_string consumed;
                    Check(value.get_raw_json_string().get(consumed), doc);
                    Push(key, Node(TJSONKind::String, raw.data(), raw.size()));
                } else {
                    std::string_view text;
                    Check(value.get_string().get(text), doc);
                    Push(key, Node(TJSONKind::String, arena_.CopyText(text.data(), text.size()), text.size()));
                }
                return;
            }
            case od::json_type::number: {
                const std::string_view raw = TrimTrailingSpace(value.raw_json_token());
                double ignored;
                Check(value.get_double().get(ignored), doc);  // checks the number's syntax and range
                Push(key, Node(TJSONKind::Number, raw.data(), raw.size()));
                return;
            }
            case od::json_type::boolean: {
                bool b;
                Check(value.get_bool().get(b), doc);
                Push(key, b ? Node(TJSONKind::True, kTrueText, 4) : Node(TJSONKind::False, kFalseText, 5));
                return;
            }
            case od::json_type::null: {
                bool isNull = false;
                Check(value.is_null().get(isNull), doc);
                if (!isNull) Fail(simdjson::N_ATOM_ERROR, doc);
                Push(key, Node(TJSONKind::Null, kNullText, 4));
                return;
            }
        }
        Fail(simdjson::INCORRECT_TYPE, doc);
    }

    TJSONValue ReadScalarDocument(od::document& doc, od::json_type type) {
        switch (type) {
            case od::json_type::string: {
                std::string_view text;
                Check(doc.get_string().get(text), doc);
                return Node(TJSONKind::String, arena_.CopyText(text.data(), text.size()), text.size());
            }
            case od::json_type::number: {
                std::string_view raw;
                Check(doc.raw_json_token().get(raw), doc);
                raw = TrimTrailingSpace(raw);
                double ignored;
                Check(doc.get_double().get(ignored), doc);
                return Node(TJSONKind::Number, raw.data(), raw.size());
            }
            case od::json_type::boolean: {
                bool b;
                Check(doc.get_bool().get(b), doc);
                return b ? Node(TJSONKind::True, kTrueText, 4) : Node(TJSONKind::False, kFalseText, 5);
            }
            case od::json_type::null: {
                bool isNull = false;
                Check(doc.is_null().get(isNull), doc);
                if (!isNull) Fail(simdjson::N_ATOM_ERROR, doc);
                return Node(TJSONKind::Null, kNullText, 4);
            }
            default:
                Fail(simdjson::INCORRECT_TYPE, doc);
        }
    }

    void OpenObject(od::object& object, od::document& doc) {
        Frame frame;
        frame.object = true;
        Check(object.begin().get(frame.field), doc);
        frames_.push_back(frame);
    }

    void OpenArray(od::array& array, od::document& doc) {
        Frame frame;
        Check(array.begin().get(frame.element), doc);
        frames_.push_back(frame);
    }

    void Push(std::string_view key, const TJSONValue& value) {
        members_.push_back({key.data(), static_cast<std::uint32_t>(key.size()), value});
    }

    // Ends the container on top: its `count` members leave the stack for one arena array, and the
    // container itself takes their place as a member of its own parent.
    void CloseObject(std::uint32_t count) {
        frames_.pop_back();
        TJSONPair* pairs = nullptr;
        if (count > 0) {
            pairs = arena_.AllocateArray<TJSONPair>(count);
            const std::size_t base = members_.size() - count;
            std::memcpy(static_cast<void*>(pairs), members_.data() + base, count * sizeof(TJSONPair));
            members_.resize(base);
        }
        PushClosed(TJSONValue{pairs, count, TJSONKind::Object});
    }

    void CloseArray(std::uint32_t count) {
        frames_.pop_back();
        TJSONValue* elements = nullptr;
        if (count > 0) {
            elements = arena_.AllocateArray<TJSONValue>(count);
            const std::size_t base = members_.size() - count;
            for (std::size_t i = 0; i < count; ++i) elements[i] = members_[base + i].FValue;
            members_.resize(base);
        }
        PushClosed(TJSONValue{elements, count, TJSONKind::Array});
    }

    void PushClosed(const TJSONValue& value) {
        if (pendingKeys_.empty()) {  // the root
            members_.push_back({nullptr, 0, value});
            return;
        }
        Push(pendingKeys_.back(), value);
        pendingKeys_.pop_back();
    }

    static TJSONValue Node(TJSONKind kind, const char* text, std::size_t length) {
        return TJSONValue{text, static_cast<std::uint32_t>(length), kind};
    }

    static std::string_view TrimTrailingSpace(std::string_view text) {
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
            text.remove_suffix(1);
        return text;
    }

    void Check(simdjson::error_code code, od::document& doc) {
        if (code != simdjson::SUCCESS) [[unlikely]] Fail(code, doc);
    }

    [[noreturn]] void Fail(simdjson::error_code code, od::document& doc) {
        std::size_t offset = 0;
        const char* at = nullptr;
        if (doc.current_location().get(at) == simdjson::SUCCESS && at >= input_.data())
            offset = static_cast<std::size_t>(at - input_.data());
        Failure(code, offset, input_).Raise();
    }

    TJSONDocument::Arena& arena_;
    std::string_view input_;
    Stack<TJSONPair>& members_;
    Stack<std::string_view>& pendingKeys_;  // the keys of the open containers, innermost last
    Stack<Frame>& frames_;
};

TJSONValue Read(ThreadReader& reader, std::string_view text, TJSONDocument::Arena& arena) {
    const simdjson::padded_string_view padded = CopyPadded(text, arena);
    od::document doc;
    const simdjson::error_code started = reader.parser.iterate(padded).get(doc);
    if (started != simdjson::SUCCESS) Failure(started, 0, text).Raise();
    return Builder(reader, arena, std::string_view(padded.data(), text.size())).ReadDocument(doc);
}

}  // namespace

TJSONValue ReadJson(std::string_view text, TJSONDocument::Arena& arena) {
    if (text.size() > kReusedParserMaxBytes) {
        ThreadReader own;
        return Read(own, text, arena);
    }
    thread_local ThreadReader reader;
    return Read(reader, text, arena);
}
