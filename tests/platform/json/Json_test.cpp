#include "platform/base/Text.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"

namespace {

TJSONDocument Parse(const std::string& text) { return TJSONDocument::Parse(text); }

// ----- What the reply walks rely on: order, duplicates, number text ------------------------------

TEST(JsonTree, KeepsMemberOrderDuplicatesAndNumberText) {
    const TJSONDocument doc = Parse(R"({"b": 1, "a": "x", "b": 2.50, "n": -0, "e": 1E+3, "big": 12345678901234567890})");
    const TJSONValue& root = doc.Root();
    ASSERT_TRUE(root.IsObject());
    std::string keys;
    std::string texts;
    for (const TJSONPair& pair : root.Pairs()) {
        keys += std::string(pair.Key()) + ",";
        texts += pair.Value().Value() + ",";
    }
    EXPECT_EQ(keys, "b,a,b,n,e,big,");
    EXPECT_EQ(texts, "1,x,2.50,-0,1E+3,12345678901234567890,");
    ASSERT_NE(root.Find("b"), nullptr);
    EXPECT_EQ(root.Find("b")->Text(), "1");  // the first of the duplicates
    EXPECT_EQ(root.Find("B"), nullptr);      // keys match exactly
    EXPECT_EQ(root.ToJSON(), R"({"b":1,"a":"x","b":2.50,"n":-0,"e":1E+3,"big":12345678901234567890})");
}

TEST(JsonTree, ArraysKeepOrderAndKinds) {
    const TJSONDocument doc = Parse(R"([3, "3", true, false, null, {}, []])");
    const auto elements = doc.Root().Elements();
    ASSERT_EQ(elements.size(), 7u);
    const TJSONKind kinds[] = {TJSONKind::Number, TJSONKind::String, TJSONKind::True, TJSONKind::False,
                               TJSONKind::Null, TJSONKind::Object, TJSONKind::Array};
    for (std::size_t i = 0; i < elements.size(); ++i) EXPECT_EQ(elements[i].Kind(), kinds[i]) << i;
    EXPECT_EQ(elements[2].Text(), "true");
    EXPECT_EQ(elements[4].Text(), "null");
    EXPECT_EQ(elements[5].Text(), "");  // containers have no text
    EXPECT_EQ(doc.Root().Count(), 7u);
    EXPECT_EQ(elements[0].Count(), 0u);
}

TEST(JsonTree, WalkOfTheWrongKindRaises) {
    const TJSONDocument doc = Parse(R"({"a": [1], "s": "x"})");
    EXPECT_THROW(doc.Root().Elements(), Exception);
    EXPECT_THROW(doc.Root().Find("a")->Pairs(), Exception);
    EXPECT_THROW(doc.Root().Find("s")->Pairs(), Exception);
    EXPECT_EQ(doc.Root().Find("s")->Find("x"), nullptr);
}

// ----- Strings: decoding on input, escaping on output ---------------------------------------------

TEST(JsonStrings, DecodeAndReescape) {
    const TJSONDocument doc = Parse(R"(["a\"b\\c\/d", "\u00e9\u20ac", "\ud83d\ude00", "tab\there", "\u0001", "nul\u0000x"])");
    const auto e = doc.Root().Elements();
    EXPECT_EQ(e[0].Text(), "a\"b\\c/d");
    EXPECT_EQ(e[1].Text(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(e[2].Text(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(e[3].Text(), "tab\there");
    EXPECT_EQ(e[5].Text(), std::string("nul\0x", 5));
    EXPECT_EQ(doc.Root().ToJSON(),
              "[\"a\\\"b\\\\c/d\",\"\xC3\xA9\xE2\x82\xAC\",\"\xF0\x9F\x98\x80\",\"tab\\there\",\"\\u0001\","
              "\"nul\\u0000x\"]");
}

TEST(JsonStrings, EscapeForBodies) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"pa\"ss\\word", "pa\\\"ss\\\\word"},
        {"line\r\nnext\ttab", "line\\r\\nnext\\ttab"},
        {std::string("\x01\x1f\b\f", 4), "\\u0001\\u001f\\b\\f"},
        {"/ stays, \xC3\xA9 stays", "/ stays, \xC3\xA9 stays"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JSONEscape(c.in), c.out) << c.in;
        // What is escaped reads back as the original.
        std::string quoted = "\"";
        quoted += JSONEscape(c.in);
        quoted += '"';
        EXPECT_EQ(Parse(quoted).Root().Text(), c.in);
    }
}

// ----- Look-ups -----------------------------------------------------------------------------------

TEST(JsonLookup, DottedPaths) {
    const TJSONDocument doc = Parse(R"({"parent_id": {"id": "7", "name": "Top"},
        "UserCollection": {"total": "2", "rows": [{"id": "a"}, {"id": "b", "m": [[1, 2], [3]]}]},
        "plain": 5, "": {"x": 1}})");
    const TJSONValue& root = doc.Root();
    struct Case {
        const char* path;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"parent_id.id", "7"},
        {"parent_id.name", "Top"},
        {"plain", "5"},
        {"UserCollection.total", "2"},
        {"UserCollection.rows[1].id", "b"},
        {"UserCollection.rows[1].m[0][1]", "2"},
        {"UserCollection.rows[2].id", std::nullopt},   // index past the end
        {"UserCollection.rows[x]", std::nullopt},
        {"UserCollection.rows[-1]", std::nullopt},
        {"UserCollection.rows[0", std::nullopt},
        {"plain.deeper", std::nullopt},                // not an object
        {"parent_id.missing", std::nullopt},
        {"parent_id.", std::nullopt},
        {"plain[0]", std::nullopt},                    // not an array
        {"missing", std::nullopt},
    };
    for (const Case& c : cases) {
        const TJSONValue* found = root.FindPath(c.path);
        if (c.text) {
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_EQ(found->Text(), *c.text) << c.path;
        } else {
            EXPECT_EQ(found, nullptr) << c.path;
        }
    }
    ASSERT_NE(root.FindPath("UserCollection.rows"), nullptr);
    EXPECT_TRUE(root.FindPath("UserCollection.rows")->IsArray());
}

// ----- Value conventions --------------------------------------------------------------------------

TEST(JsonConventions, AsInteger) {
    const TJSONDocument doc = Parse(R"([12, "12", -2147483648, 2147483647, 2147483648, 1.0, "1 ", "", true, null, {}, "0x10"])");
    const auto e = doc.Root().Elements();
    EXPECT_EQ(e[0].AsInteger(), 12);
    EXPECT_EQ(e[1].AsInteger(), 12);
    EXPECT_EQ(e[2].AsInteger(), INT32_MIN);
    EXPECT_EQ(e[3].AsInteger(), INT32_MAX);
    for (std::size_t i = 4; i < e.size(); ++i) EXPECT_THROW(e[i].AsInteger(), Exception) << e[i].ToJSON();
}

TEST(JsonConventions, AsBoolean) {
    const TJSONDocument doc = Parse(R"([true, false, "true", "TRUE", "False", 0, 1, -1, 0.0, "0", 2.5, -0,
                                        1e300, "yes", "", null, "t", {}, "1x", "inf"])");
    const auto e = doc.Root().Elements();
    const bool expected[] = {true, false, true, true, false, false, true, true, false, false, true, false, true};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(e[i].AsBoolean(), expected[i]) << e[i].ToJSON();
    }
    for (std::size_t i = std::size(expected); i < e.size(); ++i) {
        EXPECT_THROW(e[i].AsBoolean(), Exception) << e[i].ToJSON();
    }
}

TEST(JsonConventions, AsISO8601ConvertsToUTC) {
    const TJSONDocument doc = Parse(R"(["2024-03-05T12:30:00.5+01:00", "yesterday", 5])");
    const auto e = doc.Root().Elements();
    EXPECT_EQ(DateToISO8601(e[0].AsISO8601()), "2024-03-05T11:30:00.500Z");
    EXPECT_THROW(e[1].AsISO8601(), Exception);
    EXPECT_THROW(e[2].AsISO8601(), Exception);
}

// ----- Output -------------------------------------------------------------------------------------

TEST(JsonOutput, FormatIndentsByFourSpaces) {
    const TJSONDocument doc = Parse(R"({"User":{"id":"1","cards":[{"id":7},{}],"none":[]},"n":1.50})");
    EXPECT_EQ(doc.Root().Format(),
              "{\n"
              "    \"User\": {\n"
              "        \"id\": \"1\",\n"
              "        \"cards\": [\n"
              "            {\n"
              "                \"id\": 7\n"
              "            },\n"
              "            {}\n"
              "        ],\n"
              "        \"none\": []\n"
              "    },\n"
              "    \"n\": 1.50\n"
              "}");
    EXPECT_EQ(doc.Root().Find("User")->Find("cards")->ToJSON(), R"([{"id":7},{}])");
    EXPECT_EQ(doc.Root().Find("n")->ToJSON(), "1.50");
}

// ----- Failures -----------------------------------------------------------------------------------

TEST(JsonParse, RefusesWhatIsNotOneJsonText) {
    const std::string cases[] = {
        "", "   ", "{", "{\"a\":}", "[1,]", "{}x", "{} {}", "nul", "{'a':1}", "01", "1.", "+1",
        "\"unterminated", "\"bad \\q escape\"", std::string("{\"a\":1}\0{", 9), "[NaN]", "{\"a\" 1}",
        "\"raw\ncontrol\"",
        // Truncated replies: the first push onto the parser's own stack (a sanitizer abort once).
        "{\"", "[", "[{\"a\":[", "{\"a\":{\"b\"",
    };
    for (const std::string& text : cases) {
        try {
            Parse(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Invalid JSON"), std::string::npos) << e.Message();
        }
    }
}

TEST(JsonParse, TextThatIsNotUtf8IsNotJson) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"bytes FF FE", "{\"a\": \"\xFF\xFE\"}", "the text is not valid UTF-8 (at byte 7)"},
        {"overlong slash C0 AF", "[\"\xC0\xAF\"]", "the text is not valid UTF-8 (at byte 2)"},
        {"overlong three bytes E0 80 AF", "[\"\xE0\x80\xAF\"]", "the text is not valid UTF-8 (at byte 2)"},
        {"overlong four bytes F0 80 80 AF", "[\"\xF0\x80\x80\xAF\"]", "the text is not valid UTF-8 (at byte 2)"},
        {"encoded surrogate ED A0 80", "[\"ok\xED\xA0\x80\"]", "the text is not valid UTF-8 (at byte 4)"},
        {"above U+10FFFF", "[\"\xF4\x90\x80\x80\"]", "the text is not valid UTF-8 (at byte 2)"},
        {"lone continuation byte", "[\"\x80\"]", "the text is not valid UTF-8 (at byte 2)"},
        {"cut short at the end", "[\"\xE2\x82", "the text is not valid UTF-8 (at byte 2)"},
        {"in a key", "{\"k\xC3\": 1}", "the text is not valid UTF-8 (at byte 3)"},
        {"past eight ASCII bytes", "[\"0123456789\xFF\"]", "the text is not valid UTF-8 (at byte 12)"},
        {"escaped low surrogate alone", "[\"\\udc00\"]", "a \\u escape names a lone surrogate"},
        {"escaped high surrogate alone", "[\"\\ud800x\"]", "Invalid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Parse(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().rfind("Invalid JSON: ", 0), 0u) << e.Message();
        }
    }
}

TEST(JsonParse, WellFormedUtf8PassesUnchanged) {
    const std::pair<std::string, std::string> cases[] = {
        {"[\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xED\x9F\xBF \xEF\xBF\xBF \xF4\x8F\xBF\xBF\"]",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E \xED\x9F\xBF \xEF\xBF\xBF \xF4\x8F\xBF\xBF"},
        {"[\"\\ud834\\udd1e \\u00e9\"]", "\xF0\x9D\x84\x9E \xC3\xA9"},  // escaped pair and escape
    };
    for (const auto& [text, decoded] : cases) {
        const TJSONDocument document = Parse(text);
        EXPECT_EQ(document.Root().Elements()[0].Text(), decoded);
    }
}

TEST(JsonParse, ScalarsAtTheTopAreJSONToo) {
    EXPECT_TRUE(Parse(" 42 ").Root().IsNumber());
    EXPECT_TRUE(Parse("\"s\"").Root().IsString());
    EXPECT_TRUE(Parse("null").Root().IsNull());
    // White space around a literal is no part of it; a longer word is no literal.
    EXPECT_TRUE(Parse("null ").Root().IsNull());
    EXPECT_EQ(Parse("\ttrue\r\n").Root().Kind(), TJSONKind::True);
    EXPECT_EQ(Parse(" \"s\" ").Root().Text(), "s");
    for (const char* text : {"nulll ", "truee", "fals", "null x"}) EXPECT_THROW(Parse(text), Exception) << text;
}

// Numbers keep their text at any length; a value beyond a double is refused, one too small for it
// is a number (it rounds to zero).
TEST(JsonParse, NumbersOfAnyLength) {
    const std::string longInteger = "1" + std::string(400, '0');
    const std::string tiny = "0." + std::string(400, '0') + "1";
    for (const std::string& number : {std::string("1e-400"), std::string("-1E-99999999999999999999999"), tiny,
                                      std::string(300, '9'), std::string("1.7976931348623157e308"),
                                      std::string("1e-9223372036854775807")}) {
        const TJSONDocument doc = Parse("[" + number + "]");
        EXPECT_EQ(doc.Root().Elements()[0].Text(), number);
        EXPECT_EQ(Parse(number).Root().Text(), number);
    }
    for (const std::string& number : {longInteger, std::string("1.8e308"), std::string("-1e99999999999999999999"),
                                      std::string("1e9223372036854775807"),
                                      "0." + std::string(400, '0') + "1e800"}) {
        EXPECT_THROW(Parse("[" + number + "]"), Exception) << number;
    }
}

// ----- Read in place --------------------------------------------------------------------------

// What a parse gives: the compact text of its tree, or its error.
std::string Outcome(const std::function<TJSONDocument()>& parse) {
    try {
        return "parsed: " + parse().Root().ToJSON();
    } catch (const Exception& e) {
        return "refused: " + e.Message();
    }
}

// A text read in place gives what Parse gives, and is left as it was, buffer and all, whether it
// had the spare room to be read where it is or not; stale bytes in that room change nothing.
TEST(JsonParseInPlace, GivesWhatParseGivesAndLeavesTheTextAsItWas) {
    const std::string texts[] = {
        R"({"a":"abc","b\"c":"x\ny","n":-1.50,"t":[true,false,null,{}]})",
        "\"a string ending the text\"", "42", "[\"\"]", std::string(100, ' ') + "[1]",
        "\"unterminated", "{\"a\":", "[1,]", "{}x", "[\"\xFF\"]", "[\"\\udc00\"]", "",
    };
    enum class Room { Spare, None, SpareHoldingStaleQuotes };
    for (const std::string& original : texts) {
        for (const Room room : {Room::Spare, Room::None, Room::SpareHoldingStaleQuotes}) {
            SCOPED_TRACE(original + " / room " + std::to_string(static_cast<int>(room)));
            std::string text = original;
            if (room == Room::None) {
                text.shrink_to_fit();
                if (text.capacity() - text.size() >= TJSONDocument::kReadPadding) continue;  // a short text in place
            } else {
                text.reserve(text.size() + TJSONDocument::kReadPadding);
                if (room == Room::SpareHoldingStaleQuotes) {
                    text.append(TJSONDocument::kReadPadding, '"');  // bytes a longer text left behind
                    text.resize(original.size());
                }
            }
            const char* const buffer = text.data();
            const std::size_t capacity = text.capacity();
            EXPECT_EQ(Outcome([&] { return TJSONDocument::ParseInPlace(text); }),
                      Outcome([&] { return TJSONDocument::Parse(original); }));
            EXPECT_EQ(text, original);
            EXPECT_EQ(text.data(), buffer);
            EXPECT_EQ(text.capacity(), capacity);
        }
    }
}

// With the room, the tree points into the text (nothing copied); without it, into a copy of its
// own, so the text may change or go once parsed.
TEST(JsonParseInPlace, PointsIntoTheTextOnlyWhenItHasTheRoom) {
    const std::string original = R"({"name":"User number 1","rows":[1,2]})";
    const auto within = [](std::string_view part, const std::string& text) {
        return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
    };
    std::string roomy = original;
    roomy.reserve(roomy.size() + TJSONDocument::kReadPadding);
    const TJSONDocument inPlace = TJSONDocument::ParseInPlace(roomy);
    EXPECT_TRUE(within(inPlace.Root().Pairs()[0].Key(), roomy));
    EXPECT_TRUE(within(inPlace.Root().Find("name")->Text(), roomy));

    auto tight = std::make_unique<std::string>(original);
    tight->shrink_to_fit();
    ASSERT_LT(tight->capacity() - tight->size(), TJSONDocument::kReadPadding);
    const TJSONDocument copied = TJSONDocument::ParseInPlace(*tight);
    EXPECT_FALSE(within(copied.Root().Find("name")->Text(), *tight));
    tight.reset();
    EXPECT_EQ(copied.Root().ToJSON(), original);
}

// Strings and keys without escapes are read in place, the others decoded: side by side, each must
// end where it ends (a backslash just after a string is not in it).
TEST(JsonStrings, PlainAndEscapedSideBySide) {
    const TJSONDocument doc = Parse(R"({"a":"abc","b\"c":"x\ny","":"","\u0041":"\\","k":"1234567","l":"12345678\t"})");
    const std::pair<const char*, const char*> expected[] = {
        {"a", "abc"}, {"b\"c", "x\ny"}, {"", ""}, {"A", "\\"}, {"k", "1234567"}, {"l", "12345678\t"}};
    const auto pairs = doc.Root().Pairs();
    ASSERT_EQ(pairs.size(), std::size(expected));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(pairs[i].Key(), expected[i].first);
        EXPECT_EQ(pairs[i].Value().Text(), expected[i].second);
    }
}

// A string known to hold no backslash ends at the last byte before the next structural that is no
// white space; anything else is decoded apart. Each case is read as a key, a member value, an array
// element and a whole text, with and without white space after it, next to copies of itself.
TEST(JsonStrings, EndFoundAtEveryLengthAndEscapePlace) {
    const auto escape = [](const std::string& decoded) {
        std::string raw;
        for (const char c : decoded) {
            if (c == '"' || c == '\\') raw += '\\';
            raw += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return raw;
    };
    std::vector<std::string> cases;
    const std::initializer_list<std::size_t> lengths = {0, 1, 7, 8, 14, 15, 16, 17, 30, 31, 32, 33, 47, 48, 49, 100};
    for (const std::size_t length : lengths) {
        const std::string plain(length, 'a');
        cases.push_back(plain);
        cases.push_back(plain + "\xC3\xA9");  // ends in a two-byte character
        for (const std::size_t at : {std::size_t{0}, length / 2, length}) {
            for (const char special : {'"', '\\', '\n'}) {
                std::string escaped = plain;
                escaped.insert(at, 1, special);
                cases.push_back(escaped);
            }
        }
    }
    for (const std::string& decoded : cases) {
        const std::string raw = "\"" + escape(decoded) + "\"";
        for (const char* space : {"", " ", "\n\t                "}) {
            const std::string text = "{" + raw + space + ":" + raw + space + ",\"n\":[" + raw + space + "," + raw +
                                     "]," + raw + ":" + raw + space + "}";
            SCOPED_TRACE(text);
            const TJSONDocument doc = Parse(text);
            const auto pairs = doc.Root().Pairs();
            ASSERT_EQ(pairs.size(), 3u);
            EXPECT_EQ(pairs[0].Key(), decoded);
            EXPECT_EQ(pairs[0].Value().Text(), decoded);
            EXPECT_EQ(pairs[1].Key(), "n");
            ASSERT_EQ(pairs[1].Value().Count(), 2u);
            EXPECT_EQ(pairs[1].Value().Elements()[0].Text(), decoded);
            EXPECT_EQ(pairs[1].Value().Elements()[1].Text(), decoded);
            EXPECT_EQ(pairs[2].Key(), decoded);
            EXPECT_EQ(pairs[2].Value().Text(), decoded);
            EXPECT_EQ(Parse(raw + space).Root().Text(), decoded);
        }
    }
    // Strings cut short or run together at the same lengths are still refused.
    for (const std::size_t length : std::initializer_list<std::size_t>{0, 15, 16, 17, 40}) {
        const std::string plain(length, 'a');
        for (const std::string& text : {"[\"" + plain, "[\"" + plain + "\\\"]", "{\"" + plain + "\"\"x\":1}",
                                        "[\"" + plain + "\"\"" + plain + "\"]", "[\"" + plain + "\"x]",
                                        "[\"" + plain + "\x01\"]", "{\"" + plain + "\\q\":1}"}) {
            EXPECT_THROW(Parse(text), Exception) << text;
        }
    }
}

// The text is searched for backslashes a stretch at a time (a few KiB), ahead of the strings being
// read, and again after each escaped string. Every string must read as itself, escaped or not:
// plain runs of many lengths put a lone escape on every side of a stretch's end, and escaped
// strings dense among plain ones (shifted byte by byte) follow each other within one stretch.
TEST(JsonStrings, EscapesFoundWhereverTheSearchForThemStops) {
    const auto check = [](const std::string& text, const std::vector<std::string>& expected) {
        const TJSONDocument doc = Parse(text);
        const auto elements = doc.Root().Elements();
        ASSERT_EQ(elements.size(), expected.size());
        for (std::size_t k = 0; k < elements.size(); ++k) ASSERT_EQ(elements[k].Text(), expected[k]) << "element " << k;
    };
    for (const std::size_t stretch : {std::size_t{4096}, std::size_t{8192}, std::size_t{16384}, std::size_t{32768}}) {
        for (std::size_t run = stretch - 24; run <= stretch + 8; ++run) {
            SCOPED_TRACE("plain run of " + std::to_string(run));
            const std::string plain(run, 'p');
            check("[\"" + plain + "\",\"q\\\"t\",\"" + plain + "\" ,\"a\\\\b\",\"" + plain + "\"]",
                  {plain, "q\"t", plain, "a\\b", plain});
        }
    }
    for (std::size_t shift = 0; shift <= 80; ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        std::string text = "[\"" + std::string(shift, 'p') + "\"";
        std::vector<std::string> expected = {std::string(shift, 'p')};
        for (int i = 1; text.size() < 20'000; ++i) {
            const bool escaped = i % 7 == 0;
            text += i % 5 == 0 ? " ,\n " : ",";
            text += escaped ? "\"q\\\"t\\\\" + std::to_string(i) + "\"" : "\"plain" + std::to_string(i) + "\"";
            expected.push_back(escaped ? "q\"t\\" + std::to_string(i) : "plain" + std::to_string(i));
            if (i % 11 == 0) {
                text += ",12,true";
                expected.push_back("12");
                expected.push_back("true");
            }
        }
        check(text + "]", expected);
    }
}

// A member keeps its key's length in 24 bits; a key of 2^24 - 1 bytes or more is kept apart. Each
// side of that edge must read, walk, find, copy and print whole, escaped or not.
TEST(JsonStrings, KeysOfAnyLength) {
    constexpr std::size_t kEdge = (std::size_t{1} << 24) - 1;
    for (const std::size_t length : {kEdge - 1, kEdge, kEdge + 1}) {
        for (const bool escaped : {false, true}) {
            // An escaped key is one byte shorter decoded than written ("\n" is two bytes).
            const std::string written = escaped ? std::string(length - 1, 'k') + "\\n" : std::string(length, 'k');
            const std::string key = escaped ? std::string(length - 1, 'k') + "\n" : written;
            SCOPED_TRACE(std::to_string(key.size()) + (escaped ? " escaped" : " plain"));
            std::optional<TJSONDocument> doc = Parse("{\"a\":1,\"" + written + "\":{\"" + written + "\":\"v\"},\"z\":2}");
            const auto pairs = doc->Root().Pairs();
            ASSERT_EQ(pairs.size(), 3u);
            EXPECT_EQ(pairs[0].Key(), "a");
            EXPECT_TRUE(pairs[1].Key() == key);
            EXPECT_TRUE(pairs[1].Value().Pairs()[0].Key() == key);
            EXPECT_EQ(pairs[1].Value().Pairs()[0].Value().Text(), "v");
            EXPECT_EQ(pairs[2].Key(), "z");
            ASSERT_NE(doc->Root().Find(key), nullptr);
            EXPECT_EQ(doc->Root().Find(key)->Find(key)->Text(), "v");

            const TJSONDocument copy = TJSONDocument::Copy(doc->Root());
            doc.reset();
            EXPECT_TRUE(copy.Root().Pairs()[1].Key() == key);
            EXPECT_TRUE(copy.Root().Pairs()[1].Value().Pairs()[0].Key() == key);
            EXPECT_EQ(copy.Root().Find("z")->Text(), "2");
            EXPECT_TRUE(copy.Root().ToJSON() == "{\"a\":1,\"" + written + "\":{\"" + written + "\":\"v\"},\"z\":2}");
        }
    }
}

// A hostile reply nested 100,000 levels deep: parsing, walking, printing, copying and freeing must
// neither overflow the stack nor fail in any way but a plain error.
TEST(JsonParse, DeepNestingCostsNoStack) {
    constexpr int kDepth = 100'000;
    std::string arrays = std::string(kDepth, '[') + std::string(kDepth, ']');
    std::string objects;
    for (int i = 0; i < kDepth; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kDepth, '}');

    for (const std::string* text : {&arrays, &objects}) {
        std::optional<TJSONDocument> doc = Parse(*text);
        EXPECT_EQ(doc->Root().ToJSON(), *text);
        std::optional<TJSONDocument> copy = TJSONDocument::Copy(doc->Root());
        doc.reset();
        EXPECT_EQ(copy->Root().ToJSON().size(), text->size());
        try {
            const std::string formatted = copy->Root().Format();
            EXPECT_GT(formatted.size(), text->size());
        } catch (const Exception&) {
            // Too large to lay out is a plain error, not a crash.
        }
    }
}

// ----- Ownership ----------------------------------------------------------------------------------

TEST(JsonDocument, CopyOutlivesItsSourceAndMovesKeepReferences) {
    std::optional<TJSONDocument> source = Parse(R"({"keep": {"k": ["v", 1.0, {"z": null}]}, "drop": 1})");
    TJSONDocument copy = TJSONDocument::Copy(*source->Root().Find("keep"));
    source.reset();
    EXPECT_EQ(copy.Root().ToJSON(), R"({"k":["v",1.0,{"z":null}]})");

    const TJSONValue& inner = *copy.Root().FindPath("k[0]");
    TJSONDocument moved = std::move(copy);
    EXPECT_EQ(inner.Text(), "v");  // the tree did not move
    EXPECT_EQ(&moved.Root().FindPath("k[0]")->Text()[0], &inner.Text()[0]);
    EXPECT_EQ(copy.Root().ToJSON(), "{}");  // NOLINT: a moved-from document holds an empty object
}

// Documents one after another reuse freed memory: a live document must never share it, and a
// document may be freed on another thread than the one that made it.
TEST(JsonDocument, DocumentsMadeAndFreedInTurnKeepTheirOwnContent) {
    const auto text = [](char fill, std::size_t size) {
        return "{\"fill\": \"" + std::string(size, fill) + "\", \"n\": [1, 2, 3]}";
    };
    const auto holds = [](const TJSONDocument& document, char fill, std::size_t size) {
        const std::string_view value = document.Root().Find("fill")->Text();
        return value.size() == size && value.find_first_not_of(fill) == std::string_view::npos &&
               document.Root().FindPath("n[2]")->Text() == "3";
    };
    // Documents of one size in turn (each takes the block the last one freed), and of two sizes
    // mixed (a block four times too large is not taken).
    constexpr std::size_t kSmall = 1 << 20;
    constexpr std::size_t kLarge = 5 << 20;  // five times the other
    const std::pair<std::size_t, std::size_t> sequences[] = {{kSmall, kSmall}, {kLarge, kLarge}, {kLarge, kSmall},
                                                             {kSmall, kLarge}};
    for (const auto& [size, other] : sequences) {
        SCOPED_TRACE(std::to_string(size) + " then " + std::to_string(other));
        std::optional<TJSONDocument> first = Parse(text('a', size));
        const TJSONDocument second = Parse(text('b', other));
        first.reset();                                        // its memory is kept for the next one
        const TJSONDocument third = Parse(text('c', size));   // and taken here, while `second` lives on
        EXPECT_TRUE(holds(second, 'b', other));
        EXPECT_TRUE(holds(third, 'c', size));

        std::optional<TJSONDocument> fromWorker;
        const std::size_t workerSize = other;  // Clang 14 cannot capture a structured binding
        std::thread worker([&] { fromWorker = Parse(text('d', workerSize)); });
        worker.join();
        EXPECT_TRUE(holds(*fromWorker, 'd', other));
        fromWorker.reset();                                   // freed here, made there
        EXPECT_TRUE(holds(Parse(text('e', other)), 'e', other));
        EXPECT_TRUE(holds(second, 'b', other));
    }
}

TEST(JsonDocument, NewObjectIsEmptyAndOwned) {
    TJSONDocument empty = TJSONDocument::NewObject();
    EXPECT_TRUE(empty.Root().IsObject());
    EXPECT_EQ(empty.Root().Count(), 0u);
    EXPECT_EQ(empty.Root().ToJSON(), "{}");
    EXPECT_EQ(empty.Root().Format(), "{}");
    EXPECT_TRUE(empty.Root().Pairs().empty());
}

}  // namespace
