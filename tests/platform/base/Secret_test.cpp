#include "platform/base/Secret.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// The bytes of a buffer that is still allocated (the wiped text keeps its buffer).
bool AllZero(const char* data, std::size_t size) {
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

TEST(Secret, WipingZeroesTheTextWhereItLies) {
    std::string copy = "a password copied on its way";
    const char* copyBytes = copy.data();
    const std::size_t copySize = copy.size();
    WipeText(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.data(), copyBytes) << "the buffer stays, zeroed";
    EXPECT_TRUE(AllZero(copyBytes, copySize));

    TSecret secret("s3cr\"et pw");
    const char* bytes = secret.Text().data();
    secret.DropLast(3);
    EXPECT_EQ(secret.Text(), "s3cr\"et");
    EXPECT_TRUE(AllZero(bytes + 7, 3)) << "the dropped characters";
    secret.Wipe();
    EXPECT_TRUE(secret.Empty());
    EXPECT_TRUE(AllZero(bytes, 10));
}

TEST(Secret, OneBufferThatMovesAndGrowsWithoutCopiesLeftBehind) {
    // Short texts too lie on the heap, so a move takes the buffer instead of copying the text.
    TSecret shortOne("pw");
    const char* bytes = shortOne.Text().data();
    TSecret moved(std::move(shortOne));
    EXPECT_EQ(moved.Text().data(), bytes);
    EXPECT_EQ(moved.Text(), "pw");
    EXPECT_TRUE(shortOne.Empty());  // left empty by contract

    TSecret grown;
    for (int i = 0; i < 100; ++i) grown.Append('x');
    const char* before = grown.Text().data();
    const std::string more(1000, 'y');
    grown.Append(more);  // past the room: a larger buffer, the old one wiped before it goes
    EXPECT_EQ(grown.Text(), std::string(100, 'x') + more);
    EXPECT_NE(grown.Text().data(), before);

    TSecret target("old secret");
    const char* old = target.Text().data();
    target = std::move(moved);
    EXPECT_EQ(target.Text(), "pw");
    EXPECT_NE(target.Text().data(), old);
}

}  // namespace
