#pragma once
// The one plain error kind of the system. Lower layers raise it with a readable message; where a
// layer catches a failure it raises a new Exception carrying the same message, so callers see a
// single kind whatever the cause. UI handlers show "prefix + Message()".

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};
