// The name comparison rule: upper-cased UTF-16 units compared one for one, as Windows does.

#include "platform/registry/RegistryName.h"

#include <gtest/gtest.h>

namespace {
struct Pair {
    const char* what;
    const char* a;
    const char* b;
    bool same;
};

const Pair kPairs[] = {
    {"ASCII", "App_Ormel_IP_0", "APP_ORMEL_ip_0", true},
    {"Latin-1", "\xC3\xA0\xC3\xA9\xC3\xB6\xC3\xBE", "\xC3\x80\xC3\x89\xC3\x96\xC3\x9E", true},  // àéöþ ÀÉÖÞ
    {"y with diaeresis", "\xC3\xBF", "\xC5\xB8", true},                                        // ÿ Ÿ
    {"division and multiplication signs", "\xC3\xB7", "\xC3\x97", false},                      // ÷ ×
    {"Latin Extended-A", "\xC5\x82\xC5\xBE", "\xC5\x81\xC5\xBD", true},                        // łž ŁŽ
    {"Greek with final sigma", "\xCE\xBF\xCF\x82", "\xCE\x9F\xCE\xA3", true},                  // ος ΟΣ
    {"Greek with tonos", "\xCE\xAC\xCF\x8E", "\xCE\x86\xCE\x8F", true},                        // άώ ΆΏ
    {"Cyrillic", "\xD0\xB4\xD0\xB2\xD0\xB5\xD1\x80\xD1\x8C \xD1\x91", "\xD0\x94\xD0\x92\xD0\x95\xD0\xA0\xD0\xAC \xD0\x81", true},
    {"fullwidth Latin", "\xEF\xBD\x81", "\xEF\xBC\xA1", true},  // ａ Ａ
    {"sharp s is not SS", "\xC3\x9F", "SS", false},
    {"dotless i is not I", "\xC4\xB1", "I", false},
    {"dotted capital I is not i", "\xC4\xB0", "i", false},
    {"accents matter", "\xC3\xA9", "e", false},
    {"astral characters compare as they are", "\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // Deseret
    {"length matters", "Door", "Door ", false},
};

TEST(RegistryNameTest, FoldingDecidesWhichNamesAreTheSame) {
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(FoldRegistryName(p.a) == FoldRegistryName(p.b), p.same);
    }
}

TEST(RegistryNameTest, UpcasingIsOneToOneOnEveryUnit) {
    // No unit may fold onto a surrogate or NUL, and folding twice changes nothing: the folded form
    // is a stable key for the unique index.
    for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t up = UpcaseRegistryUnit(static_cast<char16_t>(u));
        EXPECT_EQ(UpcaseRegistryUnit(up), up) << std::hex << u;
        if (u < 0xD800 || u > 0xDFFF) {
            EXPECT_FALSE(up >= 0xD800 && up <= 0xDFFF) << std::hex << u;
        }
        if (u != 0) {
            EXPECT_NE(up, 0) << std::hex << u;
        }
    }
}
}  // namespace
