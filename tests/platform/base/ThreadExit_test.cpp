// Work registered for a thread's end runs on that thread when it ends, latest first, including
// work registered while the thread's list runs (a cache freed at exit that frees another).

#include "platform/base/ThreadExit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

thread_local std::string* journal = nullptr;  // the running thread's record, for the functions
std::string finished;                          // what the ended thread recorded

void Record(void* text) { *journal += static_cast<const char*>(text); }
void RecordAndRegisterMore(void* text) {
    Record(text);
    AtThreadExit(Record, const_cast<char*>("c"));
}
void Publish(void*) {
    finished = *journal;
    delete journal;
    journal = nullptr;
}

TEST(AtThreadExit, RunsOnTheEndingThreadLatestFirstIncludingWhatItsFunctionsRegister) {
    finished.clear();
    std::thread([] {
        journal = new std::string;
        AtThreadExit(Publish, nullptr);  // registered first: runs last
        AtThreadExit(Record, const_cast<char*>("a"));
        AtThreadExit(RecordAndRegisterMore, const_cast<char*>("b"));
        EXPECT_TRUE(journal->empty());  // nothing before the end
    }).join();
    EXPECT_EQ(finished, "bca");
}

}  // namespace
