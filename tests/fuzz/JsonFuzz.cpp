// The JSON DOM the reply walks read.
// Oracles: whatever parses prints (compact, indented and as a copy) as text that parses again and
// prints identically; the compact text of the indented print is the compact text; read in place,
// the text gives the same tree or refusal and is left as it was.

#include "platform/json/Json.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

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
    if (!parsed) return 0;
    const std::string compact = document.Root().ToJSON();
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
