#pragma once
// A loopback address (127.x.y.z) of this test process's own, taken from its process id, so that
// door controllers of tests running in parallel never share one address on the fixed door port.

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <string>

inline std::string OwnLoopbackAddress() {
#ifdef _WIN32
    const unsigned pid = static_cast<unsigned>(_getpid());
#else
    const unsigned pid = static_cast<unsigned>(getpid());
#endif
    return "127." + std::to_string(10 + pid % 200) + "." + std::to_string((pid / 200) % 250) + "." +
           std::to_string(1 + (pid / 50000) % 250);
}
