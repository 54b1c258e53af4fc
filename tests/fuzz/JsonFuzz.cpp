// The JSON DOM the reply walks read.
// Oracles: RapidJSON's reading of the same text gives the same tree (members in order, duplicates
// kept, numbers as written), or both refuse the text; whatever parses prints (compact, indented
// and as a copy) as text that parses again and prints identically; the compact text of the
// indented print is the compact text; read in place, the text gives the same tree or refusal and
// is left as it was.

#include "platform/json/Json.h"
#include "tests/fuzz/FuzzCheck.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {
// Whether a string as RapidJSON decoded it holds a UTF-16 surrogate (ED A0..BF): RapidJSON decodes
// a lone low surrogate escape ("\udc00") into those three bytes, which are no UTF-8; the reader
// refuses such a text.
bool HoldsASurrogate(const char* text, rapidjson::SizeType length) {
    for (rapidjson::SizeType i = 0; i + 1 < length; ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xED && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0xA0)
            return true;
    }
    return false;
}

// RapidJSON's reading events printed compactly, as TJSONValue::ToJSON prints a tree (the same
// writer; numbers as written). Notes what the reader refuses and RapidJSON takes: a number beyond
// the range of a double (RapidJSON gives its text) and a decoded surrogate.
class CompactPrint : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CompactPrint> {
public:
    bool Null() { return FWriter.Null(); }
    bool Bool(bool b) { return FWriter.Bool(b); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        if (std::isinf(std::strtod(std::string(text, length).c_str(), nullptr))) FRefused = true;
        return FWriter.RawValue(text, length, rapidjson::kNumberType);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (HoldsASurrogate(text, length)) FRefused = true;
        return FWriter.String(text, length);
    }
    bool StartObject() { return FWriter.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (HoldsASurrogate(text, length)) FRefused = true;
        return FWriter.Key(text, length);
    }
    bool EndObject(rapidjson::SizeType) { return FWriter.EndObject(); }
    bool StartArray() { return FWriter.StartArray(); }
    bool EndArray(rapidjson::SizeType) { return FWriter.EndArray(); }

    bool Refused() const { return FRefused; }
    std::string Text() const { return FBuffer.GetString(); }

private:
    rapidjson::StringBuffer FBuffer;
    rapidjson::Writer<rapidjson::StringBuffer> FWriter{FBuffer};
    bool FRefused = false;
};

// RapidJSON's verdict on a text (read iteratively, so at any depth, its strings checked for valid
// UTF-8): the compact print of its tree, or a refusal. No verdict where RapidJSON calls a number
// too big by its exponent alone while its value fits a double ("0e400", which the reader takes).
struct RapidJSONVerdict {
    bool given = true;
    std::optional<std::string> tree;  // nothing: refused
};

RapidJSONVerdict RapidJSONReading(std::string_view text) {
    // RapidJSON takes a NUL byte for the end of the text; no JSON text holds one.
    if (text.find('\0') != std::string_view::npos) return {};
    constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                                rapidjson::kParseNumbersAsStringsFlag;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    CompactPrint print;
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, print);
    if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
        const std::size_t end = text.find_first_not_of("+-.0123456789eE", result.Offset());
        const std::string number(text.substr(result.Offset(), end - result.Offset()));
        if (std::isfinite(std::strtod(number.c_str(), nullptr))) return {false, std::nullopt};
    }
    if (result.IsError() || print.Refused()) return {};
    return {true, print.Text()};
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TJSONDocument document;
    const bool parsed = SucceedsOrRaisesPlainError([&] { document = TJSONDocument::Parse(text); }, "Parse");

    std::string held(text);
    held.reserve(held.size() + TJSONDocument::kReadPadding);
    TJSONDocument inPlace;
    const bool parsedInPlace =
        SucceedsOrRaisesPlainError([&] { inPlace = TJSONDocument::ParseInPlace(held); }, "ParseInPlace");
    FUZZ_CHECK(held == text, "a text read in place is left as it was");
    FUZZ_CHECK(parsedInPlace == parsed, "read in place, a text parses exactly when Parse takes it");
    const RapidJSONVerdict reference = RapidJSONReading(text);
    if (reference.given)
        FUZZ_CHECK(parsed == reference.tree.has_value(), "the text parses exactly when RapidJSON takes it");
    if (!parsed) return 0;
    const std::string compact = document.Root().ToJSON();
    if (reference.given) FUZZ_CHECK(compact == *reference.tree, "RapidJSON reads the same tree");
    FUZZ_CHECK(inPlace.Root().ToJSON() == compact, "read in place, a text gives the same tree");

    const auto reprinted = [](const std::string& printed, const char* what) {
        TJSONDocument again;
        FUZZ_CHECK(SucceedsOrRaisesPlainError([&] { again = TJSONDocument::Parse(printed); }, what), what);
        return again.Root().ToJSON();
    };
    FUZZ_CHECK(reprinted(compact, "compact print parses") == compact, "print, parse, print is identical");

    std::string indented;
    if (SucceedsOrRaisesPlainError([&] { indented = document.Root().Format(); }, "Format"))
        FUZZ_CHECK(reprinted(indented, "indented print parses") == compact, "the indented print holds the same value");

    const TJSONDocument copy = TJSONDocument::Copy(document.Root());
    FUZZ_CHECK(copy.Root().ToJSON() == compact, "a copy prints as the original");
    return 0;
}
