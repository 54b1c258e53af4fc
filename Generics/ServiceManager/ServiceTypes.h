#pragma once
// The service manager's enumerations. Member order is the numeric value, from 0.

#include <cstdint>

enum class TServiceState : std::uint8_t {
    ssStopped,         // current-state code 1
    ssStartPending,    // 2
    ssStopPending,     // 3
    ssRunning,         // 4
    ssContinuePending, // 5
    ssPausePending,    // 6
    ssPaused,          // 7
};

enum class TServiceAccept : std::uint8_t { saStop, saPauseContinue, saShutdown };

// Set of TServiceAccept, bit n for member n: the controls-accepted bits 0x1, 0x2, 0x4.
class TServiceAccepts {
public:
    TServiceAccepts() = default;
    static TServiceAccepts FromControlsAccepted(std::uint32_t controlsAccepted) {
        TServiceAccepts set;
        set.bits_ = static_cast<std::uint8_t>(controlsAccepted & 0x7u);
        return set;
    }
    bool Contains(TServiceAccept a) const { return (bits_ >> static_cast<unsigned>(a)) & 1u; }
    bool operator==(const TServiceAccepts&) const = default;

private:
    std::uint8_t bits_ = 0;
};

enum class TServiceStartup : std::uint8_t {
    ssAutomatic, // start type 2
    ssManual,    // 3 (on demand)
    ssDisabled,  // 4
};
