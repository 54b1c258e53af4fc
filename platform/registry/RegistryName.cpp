/*
 * Folds names to upper case so that two spellings of one key or value name compare equal.
 * FoldRegistryName sends pure ASCII down a short path; other text is turned into UTF-16 units,
 * each mapped alone by UpcaseRegistryUnit, and turned back into UTF-8.
 */
#include "platform/registry/RegistryName.h"

#include "platform/base/Text.h"

namespace {
// Ranges of alternating upper/lower pairs: an odd (or even, per `lowerIsOdd`) unit is the lower
// case of the unit just before it.
struct PairRange {
    char16_t first;
    char16_t last;
    bool lowerIsOdd;
};

// Units in the gaps, such as U+0130, U+0131 and U+0138, have no neighbour as their case partner
// and stay as they are.
constexpr PairRange kPairRanges[] = {
    {0x0100, 0x012F, true},  {0x0132, 0x0137, true}, {0x0139, 0x0148, false},
    {0x014A, 0x0177, true},  {0x0179, 0x017E, false}, {0x0460, 0x0481, true},
    {0x048A, 0x04BF, true},  {0x04C1, 0x04CE, false}, {0x04D0, 0x04FF, true},
};
}  // namespace

char16_t UpcaseRegistryUnit(char16_t u) {
    if (u < 0x80) return (u >= 'a' && u <= 'z') ? static_cast<char16_t>(u - 0x20) : u;
    // U+00F7 is the division sign; shifted, it would merge with U+00D7, the multiplication sign.
    if (u >= 0x00E0 && u <= 0x00FE && u != 0x00F7) return static_cast<char16_t>(u - 0x20);
    if (u == 0x00FF) return 0x0178;
    for (const PairRange& r : kPairRanges) {
        if (u < r.first || u > r.last) continue;
        const bool odd = (u & 1) != 0;
        // U+0101 is odd in a lowerIsOdd range and gives U+0100; U+013A is even in a range with the
        // flag false and gives U+0139.
        return odd == r.lowerIsOdd ? static_cast<char16_t>(u - 1) : u;
    }
    if (u >= 0x03B1 && u <= 0x03CB && u != 0x03C2) return static_cast<char16_t>(u - 0x20);
    if (u == 0x03C2) return 0x03A3;                                      // final sigma
    if (u >= 0x03AD && u <= 0x03AF) return static_cast<char16_t>(u - 0x25);  // έ ή ί
    if (u == 0x03AC) return 0x0386;
    if (u == 0x03CC) return 0x038C;
    // U+03CD gives U+038E and U+03CE gives U+038F.
    if (u == 0x03CD || u == 0x03CE) return static_cast<char16_t>(u - 0x3F);
    if (u >= 0x0430 && u <= 0x044F) return static_cast<char16_t>(u - 0x20);
    if (u >= 0x0450 && u <= 0x045F) return static_cast<char16_t>(u - 0x50);
    if (u >= 0x0561 && u <= 0x0586) return static_cast<char16_t>(u - 0x30);  // Armenian
    if (u >= 0xFF41 && u <= 0xFF5A) return static_cast<char16_t>(u - 0x20);  // fullwidth a-z
    return u;
}

std::string FoldRegistryName(std::string_view utf8) {
    bool ascii = true;
    for (char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) return AsciiUpper(utf8);
    std::u16string units = Utf8ToUtf16(utf8);
    for (char16_t& u : units) u = UpcaseRegistryUnit(u);
    return Utf16ToUtf8(units);
}
