#pragma once
// Oracle checks of the fuzz targets. A failed check names itself and aborts, so that libFuzzer (or
// the seed driver) stops with the input that caused it.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>

#include "platform/base/Exception.h"

#define FUZZ_CHECK(condition, what)                                                              \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            std::fprintf(stderr, "oracle failed: %s [%s] at %s:%d\n", what, #condition, __FILE__, \
                         __LINE__);                                                              \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

// Runs `step`: true when it returned, false when it raised the plain error. Any other failure
// escaping it is a fault of its own and aborts.
inline bool SucceedsOrRaisesPlainError(const std::function<void()>& step, const char* what) {
    try {
        step();
        return true;
    } catch (const Exception&) {
        return false;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "oracle failed: %s raised something else than the plain error: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "oracle failed: %s raised something else than the plain error\n", what);
    }
    std::abort();
}
