// A program that never parses JSON never maps the reader module nor simdjson; the first parse
// opens them and reads like any other, failures included.

#include "platform/json/Json.h"

#include "tests/support/MappedFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/Exception.h"

namespace {

TEST(JsonLoading, TheReaderIsOpenedByTheFirstParseNotBefore) {
    // Documents made without reading a text load nothing.
    const TJSONDocument empty = TJSONDocument::NewObject();
    EXPECT_TRUE(empty.Root().IsObject());
    EXPECT_EQ(TJSONDocument::Copy(TJSONDocument::EmptyObject()).Root().ToJSON(), "{}");
    // A text refused before it reaches the reader (not UTF-8) loads nothing either.
    EXPECT_THROW(TJSONDocument::Parse("\"\xff\""), Exception);
    EXPECT_FALSE(Mapped("libormel-json-reader")) << "the reader module was loaded before any parse";
    EXPECT_FALSE(Mapped("libsimdjson")) << "simdjson was loaded before any parse";

    const TJSONDocument doc = TJSONDocument::Parse(R"({"b":1,"a":[true,"x"],"b":2.50})");
    EXPECT_TRUE(Mapped("libormel-json-reader"));
    EXPECT_TRUE(Mapped("libsimdjson"));
    EXPECT_EQ(doc.Root().ToJSON(), R"({"b":1,"a":[true,"x"],"b":2.50})");

    // The reader's failures come out of the module as the layer's own error, message intact.
    try {
        TJSONDocument::Parse(R"({"a":1,})");
        FAIL() << "a trailing comma was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().rfind("Invalid JSON: ", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("(at byte "), std::string::npos) << e.Message();
    }
}

}  // namespace
