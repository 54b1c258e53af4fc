#pragma once
// Read-only JSON tree for server replies.
//
// What the reply walks rely on, and what a general-purpose DOM would lose:
//   - object members stay in the order of the text, duplicate keys included;
//   - a number keeps its text exactly as written ("1.50", "1E+3", "12345678901234567890");
//     a number beyond the range of a double (1e400) is refused by the parser;
//   - true, false and null keep their literal text.
//
// Ownership: a TJSONDocument owns every value of its tree (one arena, freed at once; no
// recursive destructors). A `const TJSONValue&` taken from a document is valid while that
// document lives and is not assigned to. Documents are movable; moving keeps the references valid.
//
// Depth: parsing uses an iterative parser and every walk in this module (printing, copying) keeps
// its own heap stack, so a reply nested any number of levels deep cannot exhaust the call stack.
// Callers that walk a tree recursively themselves must bound their own depth.
//
// Thread rules: a finished tree is immutable; several threads may read it at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/datetime/DateTime.h"

class TJSONPair;

enum class TJSONKind : std::uint8_t { Null, False, True, Number, String, Object, Array };

class TJSONValue {
public:
    TJSONKind Kind() const { return static_cast<TJSONKind>(FTag & 0xFFu); }
    bool IsNull() const { return Kind() == TJSONKind::Null; }
    bool IsBoolean() const { return Kind() == TJSONKind::True || Kind() == TJSONKind::False; }
    bool IsNumber() const { return Kind() == TJSONKind::Number; }
    bool IsString() const { return Kind() == TJSONKind::String; }
    bool IsObject() const { return Kind() == TJSONKind::Object; }
    bool IsArray() const { return Kind() == TJSONKind::Array; }

    // --- Walks -----------------------------------------------------------------------------
    // Number of members (object) or elements (array); 0 for every other kind.
    std::size_t Count() const { return (IsObject() || IsArray()) ? FSize : 0; }
    // An object's members in the order of the text, duplicates included. Raises Exception
    // ("JSON value is not an object") for any other kind.
    std::span<const TJSONPair> Pairs() const;
    // An array's elements in order. Raises Exception ("JSON value is not an array") for any
    // other kind.
    std::span<const TJSONValue> Elements() const {
        if (!IsArray()) [[unlikely]] RaiseNotArray();
        return {static_cast<const TJSONValue*>(FData), FSize};
    }

    // --- Look-ups (no value found gives nullptr, never an error) ----------------------------
    // The first member named exactly `key` (byte-wise, case counts); nullptr when this is not
    // an object or has no such member.
    const TJSONValue* Find(std::string_view key) const;
    // A dotted path: each "." part names a member of the object reached so far, from the left
    // ("parent_id.id"); a part may end in one or more "[n]" array indexes ("rows[0].id"). A
    // plain key is a member of this object. Keys holding "." or "[" can only be found by Find.
    const TJSONValue* FindPath(std::string_view path) const;

    // --- Value conventions -----------------------------------------------------------------
    // The text of the value: a string's decoded characters; a number, true, false or null as
    // written. Objects and arrays have no text (empty); use ToJSON for their JSON text.
    std::string_view Text() const {
        if (IsObject() || IsArray()) return {};
        return {static_cast<const char*>(FData), FSize};
    }
    std::string Value() const { return std::string(Text()); }
    // Text parsed as a 32-bit signed decimal integer; anything else raises Exception.
    std::int32_t AsInteger() const;
    // "true"/"false" in any letter case, or a number (0 false, any other true, so "0.0" and
    // "-0" are false); anything else raises Exception.
    bool AsBoolean() const;
    // Text read as ISO 8601 and converted to UTC (see ISO8601ToDate); anything else raises.
    TDateTime AsISO8601() const;

    // --- Output ----------------------------------------------------------------------------
    // Compact JSON text; numbers are written as their text, strings with JSON escaping.
    std::string ToJSON() const;
    // JSON text laid out over several lines, indented by four spaces per level. Its size grows
    // with the square of the nesting depth: past 128 MiB it raises Exception instead.
    std::string Format() const;

    // Layout detail, kept public so the tree can live in plain arena arrays (16 bytes).
    const void* FData = nullptr;      // text bytes, TJSONValue[] or TJSONPair[]
    std::uint32_t FSize = 0;          // text length in bytes, or number of children
    // Low 8 bits: the kind. High 24 bits: in a pair's value, the pair's key length (TJSONPair);
    // meaningless anywhere else.
    std::uint32_t FTag = static_cast<std::uint32_t>(TJSONKind::Null);

    static constexpr std::uint32_t Tag(TJSONKind kind, std::uint32_t keyLength = 0) {
        return static_cast<std::uint32_t>(kind) | keyLength << 8;
    }

private:
    [[noreturn]] static void RaiseNotObject();
    [[noreturn]] static void RaiseNotArray();
};

// An object member: key and value side by side, in the arena (24 bytes).
class TJSONPair {
public:
    std::string_view Key() const {
        const std::uint32_t length = StoredKeyLength();
        if (length != kLongKey) [[likely]] return {FKey, length};
        return LongKey();
    }
    const TJSONValue& Value() const { return FValue; }

    // Layout detail. The key's length is kept in the value's tag, 24 bits wide. A key of
    // kLongKey bytes or more stores kLongKey there, and its true length as 4 bytes (unaligned,
    // native order) just before its text, which then lives in the tree's arena.
    static constexpr std::uint32_t kLongKey = 0xFFFFFF;
    std::uint32_t StoredKeyLength() const { return FValue.FTag >> 8; }

    const char* FKey = nullptr;
    TJSONValue FValue;

private:
    std::string_view LongKey() const;
};

inline std::span<const TJSONPair> TJSONValue::Pairs() const {
    if (!IsObject()) [[unlikely]] RaiseNotObject();
    return {static_cast<const TJSONPair*>(FData), FSize};
}

// Names for the kind a caller expects; the value itself says what it is (Kind()).
using TJSONObject = TJSONValue;
using TJSONArray = TJSONValue;

// Owner of one parsed tree.
class TJSONDocument {
public:
    // A document holding an empty object ("{}").
    TJSONDocument();
    ~TJSONDocument();
    TJSONDocument(TJSONDocument&&) noexcept;
    TJSONDocument& operator=(TJSONDocument&&) noexcept;
    TJSONDocument(const TJSONDocument&) = delete;
    TJSONDocument& operator=(const TJSONDocument&) = delete;

    // Parses one JSON text (RFC 8259, UTF-8; nothing but white space after the value). Raises
    // Exception with the parser's message and byte offset when the text is not JSON; text that
    // is not well-formed UTF-8, or a string escaping a lone surrogate, is not JSON either.
    static TJSONDocument Parse(std::string_view text);
    // Parse for a text the caller keeps, read where it is instead of copied first: the tree's
    // keys, numbers and strings without escapes are views into `text`, which must then outlive
    // the document and stay unchanged (and in place: not reallocated) while it lives. The reader
    // reads whole blocks past the end of a text, so it lends `text`'s spare capacity for that
    // during the parse (kReadPadding bytes); `text` holds the same characters afterwards, parsed
    // or not, and keeps its buffer. A text with less spare capacity is copied as Parse does, and
    // the document then depends on nothing of it.
    static TJSONDocument ParseInPlace(std::string& text);
    // Spare capacity a text needs to be read in place (a receiver of replies reserves it).
    static constexpr std::size_t kReadPadding = 64;
    // A new document holding an empty object: the "new empty object" a call hands its caller.
    static TJSONDocument NewObject() { return TJSONDocument(); }
    // One shared, immutable empty object, valid for the whole run: for a call that returns a
    // `const TJSONObject&` and has no reply to give.
    static const TJSONValue& EmptyObject();
    // A deep copy of `value` (of any document) that outlives it.
    static TJSONDocument Copy(const TJSONValue& value);

    const TJSONValue& Root() const;

    struct Arena;  // storage of the tree (defined in the source file)

private:
    // Parse's work; `padded` as for the reader (JsonSimdReader.h).
    static TJSONDocument Read(std::string_view text, bool padded);

    std::unique_ptr<Arena> FArena;
    TJSONValue* FRoot = nullptr;
};

