#include "platform/json/JsonSimdReader.h"

// simdjson's development checks (on in builds without NDEBUG) are not wanted in a reader that
// must take any depth; nothing here uses its depth-limited stage 2.
#define SIMDJSON_DEVELOPMENT_CHECKS 0
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/base/ThreadExit.h"

// How the text is read: simdjson's stage 1 (SIMD) checks UTF-8, finds every string and refuses
// unescaped control characters in them, and lists the offsets of the structural characters and
// of the first byte of every string and scalar. The tree is then built here from that list, in
// one pass with heap stacks: simdjson's own second stage builds its tape, which keeps neither a
// number's text nor a depth beyond its limit.
//
// What the tree points into: the text read, padded (the caller's own, or a copy in the document's
// arena). A string without escapes, every key without escapes, and every number are views into
// it; a string with escapes is unescaped (by simdjson's string parser) into the arena.

namespace {

const char kNullText[] = "null";
const char kTrueText[] = "true";
const char kFalseText[] = "false";

// How far ahead the text is searched for backslashes at a time: the stretch the builder reads
// next, so the search leaves it in the cache for the builder.
constexpr std::size_t kBackslashWindow = 8 * 1024;

// Texts above this size get stage-1 buffers of their own, freed after the read, so a thread does
// not keep several times such a text in index buffers for ever.
constexpr std::size_t kReusedIndexMaxBytes = std::size_t{128} << 20;

// What the reader may read past a text's end: simdjson's vector loads.
static_assert(TJSONDocument::kReadPadding >= simdjson::SIMDJSON_PADDING);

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

[[noreturn]] void Raise(simdjson::error_code code, std::size_t offset, std::string_view text) {
    const std::string at = IntToStr(static_cast<std::int64_t>(offset));
    if (code == simdjson::STRING_ERROR && EscapesLoneLowSurrogate(text))
        throw Exception("Invalid JSON: a \\u escape names a lone surrogate (before byte " + at + ")");
    throw Exception(std::string("Invalid JSON: ") + simdjson::error_message(code) + " (at byte " + at + ")");
}

// Whether `token` is a JSON number (RFC 8259's grammar) within the range of a double. Tiny
// values (1e-400) are numbers too: they round to zero.
bool IsNumber(std::string_view token) {
    const char* p = token.data();
    const char* const end = p + token.size();
    const auto digit = [&p, end] { return p < end && *p >= '0' && *p <= '9'; };
    if (p < end && *p == '-') ++p;
    if (!digit()) return false;
    const char* const intFirst = p;
    if (*p == '0') {
        ++p;
    } else {
        while (digit()) ++p;
    }
    const std::size_t intDigits = static_cast<std::size_t>(p - intFirst);
    bool plainInteger = true;
    if (p < end && *p == '.') {
        ++p;
        if (!digit()) return false;
        while (digit()) ++p;
        plainInteger = false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (!digit()) return false;
        while (digit()) ++p;
        plainInteger = false;
    }
    if (p != end) return false;
    // Integers of up to 308 digits are below the largest double; the rest is checked by value.
    if (plainInteger && intDigits <= 308) return true;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), end, value);
    if (ec == std::errc()) return true;
    if (ec != std::errc::result_out_of_range) return false;
    // Out of range: too large (refused) or too small (zero). Which one the decimal exponent says.
    // Both are held far from overflow: a text is below 4 GiB, the exponent is clamped.
    constexpr std::int64_t kFar = 1'000'000;
    std::int64_t exponent = 0;
    const char* e = std::find_if(token.data(), end, [](char c) { return c == 'e' || c == 'E'; });
    if (e != end) {
        const char* first = e + 1;
        if (first < end && *first == '+') ++first;
        if (std::from_chars(first, end, exponent).ec != std::errc()) exponent = (*first == '-') ? -kFar : kFar;
        exponent = std::clamp(exponent, -kFar, kFar);
    }
    // Position of the first significant digit relative to the decimal point.
    const char* q = token.data() + (token.front() == '-' ? 1 : 0);
    std::int64_t magnitude = 0;
    bool seen = false;
    std::int64_t fractionZeros = 0;
    for (bool fraction = false; q < e; ++q) {
        if (*q == '.') {
            fraction = true;
        } else if (!fraction) {
            if (seen || *q != '0') {
                seen = true;
                ++magnitude;
            }
        } else if (!seen) {
            if (*q != '0') seen = true;
            else ++fractionZeros;
        }
    }
    if (magnitude == 0) magnitude = -fractionZeros;
    return exponent + magnitude <= 0;
}

// A growable stack of trivially copyable items; kept per thread, so a reply's staging costs no
// allocation once the largest reply has been read. The builder pushes through its own top and
// limit pointers (kept in registers) and hands them back to grow.
template <class T>
class Stack {
public:
    T* data() { return items_.get(); }
    T* limit() { return items_.get() + capacity_; }
    T& back() { return items_[size_ - 1]; }
    void push_back(const T& item) {
        if (size_ == capacity_) [[unlikely]] Grow(size_);
        items_[size_++] = item;
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    // Room for one more item past `top` (a pointer into this stack's items, which keeps the
    // items below it): the same place in the new items.
    [[gnu::noinline]] T* Grow(T* top) {
        const auto used = static_cast<std::size_t>(top - items_.get());
        Grow(used);
        return items_.get() + used;
    }

private:
    void Grow(std::size_t used) {
        const std::size_t capacity = capacity_ ? capacity_ * 2 : 256;
        std::unique_ptr<T[]> items(new T[capacity]);
        if (used) std::memcpy(static_cast<void*>(items.get()), items_.get(), used * sizeof(T));
        items_ = std::move(items);
        capacity_ = capacity;
    }
    std::unique_ptr<T[]> items_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// An open container: where its members begin on the member stack, and its key in its parent.
struct Frame {
    std::size_t firstMember;
    std::string_view key;
    bool object;
};

// What a thread keeps between reads: simdjson's stage-1 buffers and the staging stacks.
struct ThreadReader {
    std::unique_ptr<simdjson::internal::dom_parser_implementation> index;
    Stack<TJSONPair> members;
    Stack<Frame> frames;
};

// Builds the tree from the structural index. Containers being read wait on a heap stack of
// frames; their members (a key, empty in arrays, and a value) on a heap stack, moved into one
// arena array when the container ends. The text's nesting therefore costs heap, never call stack.
class Builder {
public:
    Builder(ThreadReader& reader, TJSONDocument::Arena& arena, const char* text, std::size_t length)
        : arena_(arena), text_(text), length_(length), index_(reader.index->structural_indexes.get()),
          count_(reader.index->n_structural_indexes), strings_(*reader.index), members_(reader.members),
          frames_(reader.frames) {
        members_.clear();
        frames_.clear();
    }

    TJSONValue Read() {
        std::uint32_t i = 0;        // the next structural to read
        std::string_view key;       // the key of the next value, empty in arrays
        bool inObject = false;      // whether the container on top is an object
        // Up to here (from the string being read on) the text holds no backslash; at it, a
        // backslash or text not searched yet (see String).
        const char* plainUntil = text_;
        std::size_t depth = 0;      // open containers
        // The member stack's next free item and its end, kept in locals (registers): nothing
        // takes their address.
        TJSONPair* top = members_.data();
        TJSONPair* limit = members_.limit();
        const auto push = [&](std::string_view memberKey, const void* data, std::size_t size,
                              TJSONKind kind) __attribute__((always_inline)) {
            if (top == limit) [[unlikely]] {
                top = members_.Grow(top);
                limit = members_.limit();
            }
            top->FValue.FData = data;
            top->FValue.FSize = static_cast<std::uint32_t>(size);
            // Arena::SetKey's short-key path written out: through SetKey the tag is stored twice.
            if (memberKey.size() < TJSONPair::kLongKey) [[likely]] {
                top->FKey = memberKey.data();
                top->FValue.FTag = TJSONValue::Tag(kind, static_cast<std::uint32_t>(memberKey.size()));
            } else {
                top->FValue.FTag = TJSONValue::Tag(kind);
                arena_.SetKey(*top, memberKey);
            }
            ++top;
        };
        const auto open = [&](bool object) __attribute__((always_inline)) {
            if (i >= count_) Fail(simdjson::INCOMPLETE_ARRAY_OR_OBJECT, i);
            frames_.push_back({static_cast<std::size_t>(top - members_.data()), key, object});
            inObject = object;
            ++depth;
            ++i;
        };
    value:
        // Strings first, apart from the switch: in replies most values are strings, and a plain
        // branch predicts them better than the switch's jump table.
        if (text_[index_[i]] == '"') [[likely]] {
            const std::string_view text = String(i, plainUntil);
            push(key, text.data(), text.size(), TJSONKind::String);
            ++i;
            goto next;
        }
        switch (text_[index_[i]]) {
            case '{':
                open(true);
                if (text_[index_[i]] == '}') {
                    ++i;
                    goto close;
                }
                goto member;
            case '[':
                open(false);
                if (text_[index_[i]] == ']') {
                    ++i;
                    goto close;
                }
                key = {};
                goto value;
            case 't':
                Literal(i, "true", simdjson::T_ATOM_ERROR);
                push(key, kTrueText, 4, TJSONKind::True);
                ++i;
                goto next;
            case 'f':
                Literal(i, "false", simdjson::F_ATOM_ERROR);
                push(key, kFalseText, 5, TJSONKind::False);
                ++i;
                goto next;
            case 'n':
                Literal(i, "null", simdjson::N_ATOM_ERROR);
                push(key, kNullText, 4, TJSONKind::Null);
                ++i;
                goto next;
            case '-': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': {
                const std::string_view token = Token(i);
                if (!IsNumber(token)) Fail(simdjson::NUMBER_ERROR, i);
                push(key, token.data(), token.size(), TJSONKind::Number);
                ++i;
                goto next;
            }
            default:
                FailAt(i);
        }

    member:  // at an object's key
        if (text_[index_[i]] != '"') FailAt(i);
        key = String(i, plainUntil);
        ++i;
        if (text_[index_[i]] != ':') FailAt(i);
        ++i;
        goto value;

    next:  // a value has been read
        {
            const char c = text_[index_[i]];
            if (inObject) {
                if (c == ',') {
                    ++i;
                    goto member;
                }
                if (c == '}') {
                    ++i;
                    goto close;
                }
            } else if (depth != 0) {
                if (c == ',') {
                    ++i;
                    key = {};
                    goto value;
                }
                if (c == ']') {
                    ++i;
                    goto close;
                }
            } else {
                if (i != count_) Fail(simdjson::TRAILING_CONTENT, i);
                return members_.data()[0].FValue;
            }
            FailAt(i);
        }

    close:  // the container on top has ended: its members leave the stack for one arena array,
            // and the container itself takes their place as a member of its own parent
        {
            const Frame frame = frames_.back();
            frames_.pop_back();
            --depth;
            inObject = depth != 0 && frames_.back().object;
            TJSONPair* const first = members_.data() + frame.firstMember;
            const auto count = static_cast<std::size_t>(top - first);
            if (count > 0xFFFFFFFFu) Fail(simdjson::CAPACITY, 0);
            const void* children = nullptr;
            if (frame.object) {
                if (count > 0) {
                    TJSONPair* pairs = arena_.AllocateArray<TJSONPair>(count);
                    std::memcpy(static_cast<void*>(pairs), first, count * sizeof(TJSONPair));
                    children = pairs;
                }
            } else if (count > 0) {
                TJSONValue* elements = arena_.AllocateArray<TJSONValue>(count);
                for (std::size_t k = 0; k < count; ++k) elements[k] = first[k].FValue;
                children = elements;
            }
            top = first;
            push(frame.key, children, count, frame.object ? TJSONKind::Object : TJSONKind::Array);
            goto next;
        }
    }

private:
    // The text of structural `i` up to the next one, without the white space between.
    std::string_view Token(std::uint32_t i) const {
        std::size_t end = index_[i + 1];
        while (end > index_[i] && IsSpace(text_[end - 1])) --end;
        return {text_ + index_[i], end - index_[i]};
    }

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The string at structural `i` (its opening quote): a view into the text when it has no
    // escapes, else unescaped into the arena. `plainUntil` is the reader's: moved on as the text
    // is searched for backslashes, a stretch at a time ahead of the strings.
    // Between a string and the next structural there is only white space (stage 1 lists anything
    // else as a structural of its own), so a string known to hold no backslash ends at the last
    // byte before the next structural that is not white space: no scan of the string itself.
    [[gnu::always_inline]] std::string_view String(std::uint32_t i, const char*& plainUntil) {
        const char* const open = text_ + index_[i];
        const char* const bound = text_ + index_[i + 1];
        while (bound > plainUntil && plainUntil < text_ + length_) [[unlikely]] {
            if (*plainUntil == '\\') {
                const std::string_view text = EscapedString(i);
                plainUntil = bound;  // searched on from there
                return text;
            }
            plainUntil = PastPlainStretch(plainUntil);
        }
        // Mostly the quote is right before the next structural.
        if (bound[-1] == '"' && bound - 1 > open) [[likely]]
            return {open + 1, static_cast<std::size_t>(bound - open - 2)};
        return PlainStringBeforeSpace(i);
    }

    // String's plain string when white space comes before the next structural (or when it is no
    // string after all: the general path names the fault).
    [[gnu::noinline]] std::string_view PlainStringBeforeSpace(std::uint32_t i) {
        const std::string_view quoted = Token(i);
        if (quoted.size() >= 2 && quoted.back() == '"') return quoted.substr(1, quoted.size() - 2);
        return EscapedString(i);
    }

    // Where the stretch of the text from `from` without a backslash ends: at the next backslash,
    // or as far as one search went.
    [[gnu::noinline]] const char* PastPlainStretch(const char* from) const {
        const std::size_t window =
            std::min<std::size_t>(kBackslashWindow, static_cast<std::size_t>(text_ + length_ - from));
        const void* const backslash = std::memchr(from, '\\', window);
        return backslash ? static_cast<const char*>(backslash) : from + window;
    }

    // The string at structural `i` when it may hold escapes: its text up to the next structural
    // must end in its closing quote; unescaped into the arena.
    [[gnu::noinline]] std::string_view EscapedString(std::uint32_t i) {
        const std::string_view quoted = Token(i);
        if (quoted.size() < 2 || quoted.back() != '"') Fail(simdjson::STRING_ERROR, i);
        const std::string_view raw = quoted.substr(1, quoted.size() - 2);
        if (raw.find('\\') == std::string_view::npos) return raw;
        // simdjson's string parser writes in whole vector blocks: room for one more.
        auto* out = arena_.AllocateArray<std::uint8_t>(raw.size() + simdjson::SIMDJSON_PADDING);
        const std::uint8_t* end = strings_.parse_string(reinterpret_cast<const std::uint8_t*>(raw.data()), out);
        if (end == nullptr) Fail(simdjson::STRING_ERROR, i);
        return {reinterpret_cast<const char*>(out), static_cast<std::size_t>(end - out)};
    }

    void Literal(std::uint32_t i, std::string_view literal, simdjson::error_code error) const {
        if (Token(i) != literal) Fail(error, i);
    }

    // Structural `i` is not what the grammar allows there.
    [[noreturn]] void FailAt(std::uint32_t i) const {
        Fail(i < count_ ? simdjson::TAPE_ERROR : simdjson::INCOMPLETE_ARRAY_OR_OBJECT, i);
    }

    [[noreturn]] void Fail(simdjson::error_code code, std::uint32_t i) const {
        const std::size_t at = i <= count_ ? std::min<std::size_t>(index_[i], length_) : length_;
        Raise(code, at, std::string_view(text_, length_));
    }

    TJSONDocument::Arena& arena_;
    const char* text_;
    std::size_t length_;
    const std::uint32_t* index_;
    std::uint32_t count_;
    const simdjson::internal::dom_parser_implementation& strings_;
    Stack<TJSONPair>& members_;
    Stack<Frame>& frames_;
};

TJSONValue Read(ThreadReader& reader, std::string_view text, bool padded, TJSONDocument::Arena& arena) {
    if (!reader.index || reader.index->capacity() < text.size()) {
        const simdjson::error_code made =
            reader.index ? reader.index->set_capacity(text.size())
                         : simdjson::get_active_implementation()->create_dom_parser_implementation(text.size(), 1,
                                                                                                    reader.index);
        if (made != simdjson::SUCCESS) {
            reader.index.reset();
            Raise(made, 0, text);
        }
    }
    // A text that comes without padding is copied, padded, into the arena: the tree's views
    // point into that copy then.
    const char* read = text.data();
    if (!padded) {
        char* copy = arena.AllocateArray<char>(text.size() + TJSONDocument::kReadPadding);
        std::memcpy(copy, text.data(), text.size());
        std::memset(copy + text.size(), 0, TJSONDocument::kReadPadding);
        read = copy;
    }

    const simdjson::error_code indexed =
        reader.index->stage1(reinterpret_cast<const std::uint8_t*>(read), text.size(), simdjson::stage1_mode::regular);
    if (indexed != simdjson::SUCCESS) Raise(indexed, 0, text);
    return Builder(reader, arena, read, text.size()).Read();
}

}  // namespace

TJSONValue ReadJson(std::string_view text, bool padded, TJSONDocument::Arena& arena) {
    // The thread's reader (freed when the thread ends), except for a text too large to keep the
    // index of, or without memory for it: then one of this read's own.
    ThreadReader* reader = text.size() > kReusedIndexMaxBytes ? nullptr : TThreadState<ThreadReader>::Get();
    if (!reader) {
        ThreadReader own;
        return Read(own, text, padded, arena);
    }
    return Read(*reader, text, padded, arena);
}
