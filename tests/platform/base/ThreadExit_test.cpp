// Work registered for a thread's end runs when the thread ends, latest first, including work
// registered while the thread's list runs; per-thread state is made once per thread and deleted
// when its thread ends.

#include "platform/base/ThreadExit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

std::string journal;  // what the exit functions did, read after the thread was joined

void Record(void* text) { journal += static_cast<const char*>(text); }
void RecordAndRegisterMore(void* text) {
    Record(text);
    AtThreadExit(Record, const_cast<char*>("c"));
}

TEST(AtThreadExit, RunsWhenTheThreadEndsLatestFirstIncludingWhatItsFunctionsRegister) {
    journal.clear();
    std::thread([] {
        ASSERT_TRUE(AtThreadExit(Record, const_cast<char*>("a")));
        ASSERT_TRUE(AtThreadExit(RecordAndRegisterMore, const_cast<char*>("b")));
        EXPECT_TRUE(journal.empty());  // nothing before the end
    }).join();
    EXPECT_EQ(journal, "bca");
}

struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST(ThreadState, OnePerThreadMadeByGetAndDeletedWhenItsThreadEnds) {
    using State = TThreadState<Counted>;
    std::thread([] {
        EXPECT_EQ(State::Find(), nullptr);
        Counted* made = State::Get();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(State::Get(), made);
        EXPECT_EQ(State::Find(), made);
        Counted* other = nullptr;
        std::thread([&other] { other = State::Get(); }).join();
        EXPECT_NE(other, made);
        EXPECT_EQ(Counted::alive, 1);  // the other thread's went with it
    }).join();
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
