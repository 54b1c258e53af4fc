// The door list read while another program changes it: every reading is one state of the
// settings, never a mix of the states before and after a commit.

#include "door_opener/core/DoorList.h"
#include "door_opener/core/RelayCommand.h"

#include "platform/registry/Registry.h"
#include "tests/support/TempHive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {
constexpr const char* kKey = "Software\\DoorListRace";
constexpr std::int64_t kDoors = 8000;  // a reading long enough for many commits to land in it

std::string DoorName(std::int64_t n) { return "door " + std::to_string(n); }

// What the other program's pass k stores as the first door's IP and opening time: they go
// together, as the name of the first and the last door do.
std::int32_t PassTime(long pass) { return static_cast<std::int32_t>(pass % 200 + 1); }
std::string PassIp(std::int32_t time) { return "10.0.1." + std::to_string(time); }

// The other program: renames the first and the last door to "pass k" together and gives the first
// door the IP and opening time of pass k, k = 1, 2, ..., each pass one transaction, until it is
// killed. Writes one byte to `report` after each commit.
[[noreturn]] void RenameForever(int report) {
    try {
        TRegistry reg;
        if (!reg.OpenKey(kKey, false)) _exit(2);
        for (long pass = 1;; ++pass) {
            RegistryTransaction rename;
            reg.WriteString(DoorNameValueName(0), "pass " + std::to_string(pass));
            reg.WriteString(DoorNameValueName(kDoors - 1), "pass " + std::to_string(pass));
            reg.WriteString(DoorIpValueName(0), PassIp(PassTime(pass)));
            reg.WriteInteger(DoorOpenTimeValueName(0), PassTime(pass));
            rename.Commit();
            if (write(report, "c", 1) != 1) _exit(3);
        }
    } catch (...) {
        _exit(4);
    }
}

// The forked writer, killed and reaped however the test ends.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_;
};

// Whether `doors` is the list of one pass: the first and the last door of the same pass, the
// others as stored.
bool IsOneState(const std::vector<DoorRecord>& doors) {
    if (doors.size() != static_cast<std::size_t>(kDoors) || doors.front().name != doors.back().name) return false;
    if (doors.front().openTime && doors.front().ip != PassIp(*doors.front().openTime)) return false;
    for (std::size_t i = 1; i + 1 < doors.size(); ++i)
        if (doors[i].name != DoorName(static_cast<std::int64_t>(i))) return false;
    return true;
}
}  // namespace

TEST(DoorListRaceTest, AReadingIsOneStateWhileAnotherProgramWrites) {
    TempHive hive;
    {
        RegistryTransaction fill;
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        for (std::int64_t n = 0; n < kDoors; ++n) {
            reg.WriteString(DoorIpValueName(n), n == 0 ? PassIp(PassTime(0)) : "10.0.0.1");
            reg.WriteString(DoorNameValueName(n), DoorName(n));
            reg.WriteInteger(DoorRelayValueName(n), 1);
            reg.WriteInteger(DoorOpenTimeValueName(n), PassTime(0));
        }
        fill.Commit();
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(pipeFds[0]);
        RenameForever(pipeFds[1]);
    }
    const Child child(writer);
    close(pipeFds[1]);
    char first = 0;
    ASSERT_EQ(read(pipeFds[0], &first, 1), 1) << "the writer never committed";
    ASSERT_EQ(fcntl(pipeFds[0], F_SETFL, O_NONBLOCK), 0);

    // Readings until the writer has committed often meanwhile (or time is up: then fewer).
    int readings = 0, mixed = 0, mixedPresses = 0;
    std::string firstMixed, firstMixedPress;
    long commits = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((readings < 20 || commits < 200) && std::chrono::steady_clock::now() < deadline) {
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        const DoorListReading reading = ReadDoorList(reg);
        ASSERT_FALSE(reading.failure) << *reading.failure;
        ++readings;
        if (!IsOneState(reading.doors)) {
            if (!mixed++ && !reading.doors.empty())
                firstMixed = reading.doors.front().name + " and " + reading.doors.back().name;
        }
        // A press (its own instance, as a button's) reads the first door's IP, relay and opening
        // time: of one pass too.
        for (int press = 0; press < 100; ++press) {
            TRegistry pressed(KEY_READ);
            ASSERT_TRUE(pressed.OpenKey(kKey, false));
            const DoorOpening opening = ReadDoorOpening(pressed, 0);
            const std::optional<RelayCommandArgs> sent = ParseRelayCommand(opening.command);
            ASSERT_TRUE(sent) << opening.command;
            if (opening.host != PassIp(sent->openTime) && !mixedPresses++)
                firstMixedPress = opening.host + " with " + opening.command;
        }
        // Count the commits made so far without waiting for more.
        char buffer[256];
        for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;) commits += got;
    }
    close(pipeFds[0]);
    EXPECT_EQ(mixed, 0) << mixed << " of " << readings << " readings mixed two states (the first: " << firstMixed
                        << ") while the writer committed " << commits << " times";
    EXPECT_EQ(mixedPresses, 0) << mixedPresses << " of " << readings * 100
                               << " presses read two states (the first: " << firstMixedPress << ")";
}
