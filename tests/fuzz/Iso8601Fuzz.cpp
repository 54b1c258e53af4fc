// The ISO 8601 reader of server dates.
// Oracles: any text is read or refused with the plain error, the throwing and the non-throwing
// reader agree, and what was read writes as text that reads back as the same instant.

#include "platform/datetime/DateTime.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TDateTime read;
    const bool ok = SucceedsOrRaisesPlainError([&] { read = ISO8601ToDate(text); }, "ISO8601ToDate");
    TDateTime tried;
    FUZZ_CHECK(TryISO8601ToDate(text, tried) == ok, "both readers accept the same texts");
    if (!ok) return 0;
    FUZZ_CHECK(tried == read, "both readers read the same value");
    std::string written;
    FUZZ_CHECK(SucceedsOrRaisesPlainError([&] { written = DateToISO8601(read); }, "DateToISO8601"), "what was read can be written");
    TDateTime again;
    FUZZ_CHECK(TryISO8601ToDate(written, again), "what was written reads back");
    FUZZ_CHECK(again == read, "what was written reads back as the same instant");
    return 0;
}
