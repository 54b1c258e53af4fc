#pragma once
// Loopback addresses (127.x.y.z) of this test process's own, taken from its process id, so that
// door controllers of tests running in parallel (in this run or in another run on the same
// machine) never share one address on the fixed door port.

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <string>

inline unsigned OwnProcessId() {
#ifdef _WIN32
    return static_cast<unsigned>(_getpid());
#else
    return static_cast<unsigned>(getpid());
#endif
}

inline std::string OwnLoopbackAddress() {
    const unsigned pid = OwnProcessId();
    return "127." + std::to_string(10 + pid % 200) + "." + std::to_string((pid / 200) % 250) + "." +
           std::to_string(1 + (pid / 50000) % 250);
}

// Address `n` (1 to 254) of a block of this process's own, 127.X.Y.n with X from 210 up, apart
// from the single addresses above: for a test that needs several controllers on the door port,
// or an address where surely nobody listens.
inline std::string OwnLoopbackAddress(int n) {
    const unsigned pid = OwnProcessId();
    return "127." + std::to_string(210 + pid % 45) + "." + std::to_string((pid / 45) % 256) + "." +
           std::to_string(n);
}
