#pragma once
// Keeps the process's memory out of core dumps and away from other processes of the same user
// (debuggers, /proc/PID/mem) while doorctl holds a password.

// From construction to destruction the process is not dumpable (Linux: PR_SET_DUMPABLE 0);
// the destructor puts back what was there before. Where the system offers no such switch
// (Windows writes no core dumps of its own) it does nothing.
class TNoProcessDumps {
public:
    TNoProcessDumps();
    ~TNoProcessDumps();
    TNoProcessDumps(const TNoProcessDumps&) = delete;
    TNoProcessDumps& operator=(const TNoProcessDumps&) = delete;

private:
    int FWasDumpable;
};
