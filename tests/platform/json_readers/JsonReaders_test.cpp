// The reader keeps per-thread buffers and walks with a heap stack: the tree it builds (order,
// duplicates, number text) and what it refuses must not depend on how deep the text nests, and a
// tree must never share memory with the next text read on the same thread or another.

#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/base/Exception.h"

namespace {

constexpr const char* kInner = R"({"b": 1, "a": [1.50, "x\u00e9", null, true], "b": -0, "big": 12345678901234567890, "e": 1E+3})";
constexpr const char* kInnerCompact = R"({"b":1,"a":[1.50,"xé",null,true],"b":-0,"big":12345678901234567890,"e":1E+3})";

std::string Nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReaders, SameTreeAtAnyDepth) {
    // 1024 is simdjson's usual depth limit: either side of it, and far beyond.
    for (const int depth : {0, 1, 1020, 1022, 1023, 1024, 1025, 5000}) {
        const TJSONDocument doc = TJSONDocument::Parse(Nested(depth, kInner));
        const TJSONValue* value = &doc.Root();
        for (int i = 0; i < depth; ++i) {
            ASSERT_TRUE(value->IsArray()) << depth;
            ASSERT_EQ(value->Count(), 1u);
            value = &value->Elements()[0];
        }
        EXPECT_EQ(value->ToJSON(), kInnerCompact) << "depth " << depth;
        ASSERT_TRUE(value->IsObject());
        EXPECT_EQ(value->Pairs()[2].Key(), "b");
        EXPECT_EQ(value->Pairs()[2].Value().Text(), "-0");
        EXPECT_EQ(value->FindPath("a[0]")->Text(), "1.50");
    }
}

TEST(JsonReaders, RefusesBadTextsAtAnyDepth) {
    const std::string bad[] = {
        "{\"a\":\"\xC3\x28\"}",      // broken UTF-8 sequence
        "{\"a\":\"\xC0\xAF\"}",      // overlong encoding
        "{\"\xFF\":1}",              // invalid byte in a key
        "[1e400]", "[-1e400]",       // beyond a double
        "{} x", "[] 1", "1 2", "\"a\" \"b\"",
        "[tru]", "[nulll]", "[falsey]", "[-]", "[1e]", "[.5]", "[0x10]",
        "{\"a\":1,}", "[1 2]", "{\"a\" : }", "{1:2}",
    };
    for (const std::string& text : bad) {
        for (const int depth : {0, 2000}) {
            const std::string nested = Nested(depth, text);
            try {
                TJSONDocument::Parse(nested);
                ADD_FAILURE() << "accepted at depth " << depth << ": " << text;
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message().rfind("Invalid JSON", 0), 0u) << e.Message();
                EXPECT_NE(e.Message().find("(at byte "), std::string::npos) << e.Message();
            }
        }
    }
}

TEST(JsonReaders, ATreeOutlivesTheNextReadOnItsThread) {
    std::string first = "[";
    std::string second = "[";
    for (int i = 0; i < 5000; ++i) {
        first += (i ? ",{\"k\":\"first " : "{\"k\":\"first ") + std::to_string(i) + "\",\"n\":" + std::to_string(i) + "}";
        second += (i ? ",{\"k\":\"second " : "{\"k\":\"second ") + std::to_string(i) + "\",\"n\":-" + std::to_string(i) + "}";
    }
    first += "]";
    second += "]";
    const TJSONDocument a = TJSONDocument::Parse(first);
    const std::string before = a.Root().ToJSON();
    {
        const TJSONDocument b = TJSONDocument::Parse(second);
        EXPECT_EQ(b.Root().Elements()[4999].Find("k")->Text(), "second 4999");
    }
    const TJSONDocument c = TJSONDocument::Parse(second);  // reuses what b gave back
    EXPECT_EQ(a.Root().ToJSON(), before);
    EXPECT_EQ(a.Root().Elements()[4999].Find("n")->Text(), "4999");
    EXPECT_EQ(c.Root().Elements()[1].Find("n")->Text(), "-1");
}

TEST(JsonReaders, ThreadsReadAtOnce) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &results] {
            std::string text = "{\"thread\":" + std::to_string(t) + ",\"rows\":[";
            for (int i = 0; i < 2000; ++i) text += (i ? ",\"" : "\"") + std::to_string(t * 10000 + i) + "\"";
            text += "]}";
            for (int round = 0; round < 20; ++round) {
                const TJSONDocument doc = TJSONDocument::Parse(text);
                results[static_cast<std::size_t>(t)] = doc.Root().ToJSON() == text ? "same" : "differs";
                if (results[static_cast<std::size_t>(t)] != "same") return;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& r : results) EXPECT_EQ(r, "same");
}

}  // namespace
