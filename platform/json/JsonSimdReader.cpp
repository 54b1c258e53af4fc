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

// The input copy simdjson reads, with the padding its vector loads may run into. Reused per
// thread and grown to need.
class PaddedInput {
public:
    simdjson::padded_string_view Load(std::string_view text) {
        const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
        if (capacity_ < need) {
            data_.reset(new char[need]);
            capacity_ = need;
        }
        std::memcpy(data_.get(), text.data(), text.size());
        std::memset(data_.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        return simdjson::padded_string_view(data_.get(), text.size(), capacity_);
    }
    const char* Begin() const { return data_.get(); }
    void Release() {
        data_.reset();
        capacity_ = 0;
    }

private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// Builds the tree. Containers being read wait on a heap stack of frames; their children on two
// heap stacks (values, and keys of object members), moved into one arena array when the container
// ends. The text's nesting therefore costs heap, never call stack.
class Builder {
public:
    Builder(TJSONDocument::Arena& arena, std::string_view input) : arena_(arena), input_(input) {
        values_.reserve(256);
        keys_.reserve(256);
        frames_.reserve(32);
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
                values_.push_back(ReadScalarDocument(doc, type));
                break;
        }
        Run(doc);
        // Past the last token, the document has no current location; anything else is more text.
        const char* after = nullptr;
        if (doc.current_location().get(after) == simdjson::SUCCESS) Fail(simdjson::TRAILING_CONTENT, doc);
        return values_.back();
    }

private:
    struct Frame {
        bool object;
        od::object_iterator field;
        od::object_iterator fieldsEnd;
        od::array_iterator element;
        od::array_iterator elementsEnd;
        std::size_t count = 0;
        bool started = false;  // the first child has been read, so the next step moves on first
    };

    void Run(od::document& doc) {
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.object) {
                if (frame.started) ++frame.field;
                frame.started = true;
                if (!(frame.field != frame.fieldsEnd)) {
                    CloseObject(frame.count);
                    continue;
                }
                od::field field;
                Check((*frame.field).get(field), doc);
                std::string_view key;
                Check(field.unescaped_key().get(key), doc);
                keys_.push_back({arena_.CopyText(key.data(), key.size()), static_cast<std::uint32_t>(key.size())});
                ++frame.count;
                ReadValue(field.value(), doc);
            } else {
                if (frame.started) ++frame.element;
                frame.started = true;
                if (!(frame.element != frame.elementsEnd)) {
                    CloseArray(frame.count);
                    continue;
                }
                od::value value;
                Check((*frame.element).get(value), doc);
                ++frame.count;
                ReadValue(value, doc);
            }
        }
    }

    // Pushes a scalar's node, or opens a container (its children follow in Run). May reallocate
    // frames_: callers hold no Frame reference across it.
    void ReadValue(od::value value, od::document& doc) {
        od::json_type type;
        Check(value.type().get(type), doc);
        switch (type) {
            case od::json_type::object: {
                od::object object;
                Check(value.get_object().get(object), doc);
                OpenObject(object, doc);
                return;
            }
            case od::json_type::array: {
                od::array array;
                Check(value.get_array().get(array), doc);
                OpenArray(array, doc);
                return;
            }
            case od::json_type::string: {
                std::string_view text;
                Check(value.get_string().get(text), doc);
                values_.push_back(Node(TJSONKind::String, arena_.CopyText(text.data(), text.size()), text.size()));
                return;
            }
            case od::json_type::number: {
                const std::string_view raw = TrimTrailingSpace(value.raw_json_token());
                double ignored;
                Check(value.get_double().get(ignored), doc);  // checks the number's syntax and range
                values_.push_back(Node(TJSONKind::Number, arena_.CopyText(raw.data(), raw.size()), raw.size()));
                return;
            }
            case od::json_type::boolean: {
                bool b;
                Check(value.get_bool().get(b), doc);
                values_.push_back(b ? Node(TJSONKind::True, kTrueText, 4) : Node(TJSONKind::False, kFalseText, 5));
                return;
            }
            case od::json_type::null: {
                bool isNull = false;
                Check(value.is_null().get(isNull), doc);
                if (!isNull) Fail(simdjson::N_ATOM_ERROR, doc);
                values_.push_back(Node(TJSONKind::Null, kNullText, 4));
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
                return Node(TJSONKind::Number, arena_.CopyText(raw.data(), raw.size()), raw.size());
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
        Frame frame{true, {}, {}, {}, {}};
        Check(object.begin().get(frame.field), doc);
        Check(object.end().get(frame.fieldsEnd), doc);
        frames_.push_back(frame);
    }

    void OpenArray(od::array& array, od::document& doc) {
        Frame frame{false, {}, {}, {}, {}};
        Check(array.begin().get(frame.element), doc);
        Check(array.end().get(frame.elementsEnd), doc);
        frames_.push_back(frame);
    }

    void CloseObject(std::size_t count) {
        frames_.pop_back();
        TJSONPair* pairs = nullptr;
        if (count > 0) {
            pairs = arena_.AllocateArray<TJSONPair>(count);
            const std::size_t valueBase = values_.size() - count;
            const std::size_t keyBase = keys_.size() - count;
            for (std::size_t i = 0; i < count; ++i) {
                pairs[i].FKey = keys_[keyBase + i].text;
                pairs[i].FKeyLength = keys_[keyBase + i].length;
                pairs[i].FValue = values_[valueBase + i];
            }
            values_.resize(valueBase);
            keys_.resize(keyBase);
        }
        values_.push_back(TJSONValue{pairs, static_cast<std::uint32_t>(count), TJSONKind::Object});
    }

    void CloseArray(std::size_t count) {
        frames_.pop_back();
        TJSONValue* elements = nullptr;
        if (count > 0) {
            elements = arena_.AllocateArray<TJSONValue>(count);
            const std::size_t base = values_.size() - count;
            std::memcpy(static_cast<void*>(elements), values_.data() + base, count * sizeof(TJSONValue));
            values_.resize(base);
        }
        values_.push_back(TJSONValue{elements, static_cast<std::uint32_t>(count), TJSONKind::Array});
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
        if (code != simdjson::SUCCESS) Fail(code, doc);
    }

    [[noreturn]] void Fail(simdjson::error_code code, od::document& doc) {
        std::size_t offset = 0;
        const char* at = nullptr;
        if (doc.current_location().get(at) == simdjson::SUCCESS && at >= input_.data())
            offset = static_cast<std::size_t>(at - input_.data());
        Failure(code, offset, input_).Raise();
    }

    struct KeyRef {
        const char* text;
        std::uint32_t length;
    };

    TJSONDocument::Arena& arena_;
    std::string_view input_;
    std::vector<TJSONValue> values_;
    std::vector<KeyRef> keys_;
    std::vector<Frame> frames_;
};

struct ThreadReader {
    od::parser parser;
    PaddedInput input;
};

TJSONValue Read(ThreadReader& reader, std::string_view text, TJSONDocument::Arena& arena) {
    const simdjson::padded_string_view padded = reader.input.Load(text);
    od::document doc;
    const simdjson::error_code started = reader.parser.iterate(padded).get(doc);
    if (started != simdjson::SUCCESS) Failure(started, 0, text).Raise();
    return Builder(arena, std::string_view(reader.input.Begin(), text.size())).ReadDocument(doc);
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
