#pragma once
// What the service manager's waits sleep through, so tests can wait without taking real time.

#include <cstdint>

namespace svcctl {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// Sleeps the calling thread for real.
class SystemClock final : public Clock {
public:
    void Sleep(std::uint32_t milliseconds) override;
};

} // namespace svcctl
