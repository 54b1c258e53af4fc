#pragma once
// The message of the plain error that `call` raises: what a caller of the lower layers sees.

#include "platform/base/Exception.h"

#include <functional>
#include <string>

// "no error" when nothing is raised; a note when something other than the plain error is.
inline std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return std::string("not a plain error: ") + e.what();
    }
    return "no error";
}
