// "doorctl doors" against a real store (a TempHive per test) and, for open, a controller listening
// on loopback.

// Asio first: on Windows it must see winsock2.h before the registry's windows.h brings winsock.h.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>

#include "tools/doorctl/Doorctl.h"

#include "app/Parameters.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/core/DoorOpenerIdentity.h"
#include "door_opener/core/RelayCommand.h"
#include "platform/journal/Journal.h"
#include "platform/registry/Registry.h"
#include "tests/support/JournalSocket.h"
#include "tests/support/OwnLoopbackAddress.h"
#include "tests/support/TempHive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <sstream>

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constexpr const char* kVersion = DOORCTL_TEST_VERSION;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome Doorctl(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    DoorctlIo io{in, out, err, false};
    const int status = RunDoorctl(args, io);
    return {status, out.str(), err.str()};
}

// Every value of the settings folder, as stored: the snapshot that "nothing was written" compares.
using FolderSnapshot = std::map<std::string, std::pair<std::uint32_t, std::vector<std::uint8_t>>>;
FolderSnapshot FolderValues() {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    FolderSnapshot values;
    if (!reg.OpenKey("\\SYSTEM\\CurrentControlSet\\Services\\" + registry_folder, false)) return values;
    for (const std::string& name : reg.GetValueNames()) {
        const RegRawValue raw = *reg.ReadRaw(name);
        values[name] = {raw.type, raw.data};
    }
    return values;
}

class DoorsCommandTest : public ::testing::Test {
protected:
    void SetUp() override { SetDoorOpenerIdentity(); }

    // The press journal's entries, kept from the system's journal.
    std::vector<std::string> journal_;
    std::optional<ScopedJournalWriter> journalWriter_{
        std::in_place, [this](const std::string&, JournalLevel, const std::string& text) { journal_.push_back(text); }};

    static std::unique_ptr<TRegistry> Folder() {
        auto reg = std::make_unique<TRegistry>();
        reg->SetRootKey(HKEY_CURRENT_USER);
        reg->OpenKey("\\SYSTEM\\CurrentControlSet\\Services\\" + registry_folder, true);
        return reg;
    }

    static void StoreDoor(std::int64_t n, const std::string& ip, const std::string& name, int relay, int time) {
        auto reg = Folder();
        reg->WriteString(DoorIpValueName(n), ip);
        reg->WriteString(DoorNameValueName(n), name);
        reg->WriteInteger(DoorRelayValueName(n), relay);
        reg->WriteInteger(DoorOpenTimeValueName(n), time);
    }

    // Three doors: A (relay 1, 10), B (2, 50), C (0, 30).
    static void SeedThree() {
        StoreDoor(0, "10.0.0.1", "A", 1, 10);
        StoreDoor(1, "10.0.0.2", "B", 2, 50);
        StoreDoor(2, "10.0.0.3", "C", 0, 30);
    }

    static std::vector<DoorRecord> Doors() { return ReadDoorList(*Folder()).doors; }

    TempHive hive_;
};

DoorRecord Door(std::string ip, std::string name, int relay, int time) {
    return {std::move(ip), std::move(name), relay, time};
}

TEST_F(DoorsCommandTest, ListPrintsTheDoorsInPanelOrderAsATableAndAsJson) {
    SeedThree();
    Folder()->DeleteValue(DoorRelayValueName(2));
    StoreDoor(4, "10.0.0.5", "after the gap", 0, 10);  // door 3 has no IP: the list ends there
    Folder()->WriteString(DoorNameValueName(1), "B \"west\"\\gate");
    Folder()->WriteBool(DoorConfirmValueName(1), true);

    Outcome r = Doorctl({"doors", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "INDEX\tIP\tNAME\tRELAY\tTIME\tASK\n"
              "0\t10.0.0.1\tA\t1\t10\tno\n"
              "1\t10.0.0.2\tB \"west\"\\gate\t2\t50\tyes\n"
              "2\t10.0.0.3\tC\t-\t30\tno\n");

    r = Doorctl({"doors", "list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[{\"index\":0,\"ip\":\"10.0.0.1\",\"name\":\"A\",\"relay\":1,\"open_time\":10,\"confirm\":false},"
              "{\"index\":1,\"ip\":\"10.0.0.2\",\"name\":\"B \\\"west\\\"\\\\gate\",\"relay\":2,\"open_time\":50,"
              "\"confirm\":true},"
              "{\"index\":2,\"ip\":\"10.0.0.3\",\"name\":\"C\",\"relay\":null,\"open_time\":30,\"confirm\":false}]\n");
}

TEST_F(DoorsCommandTest, EditsFollowTheEditorsRules) {
    SeedThree();
    EXPECT_EQ(Doorctl({"doors", "set", "1", "--name", "B2", "--time", "0"}).status, 0);
    EXPECT_EQ(Doors(), (std::vector<DoorRecord>{Door("10.0.0.1", "A", 1, 10), Door("10.0.0.2", "B2", 2, 0),
                                                 Door("10.0.0.3", "C", 0, 30)}));

    // Inserted after 0: the doors after it move on; relay and time default to the moved door's.
    Outcome r = Doorctl({"doors", "insert-after", "0", "--ip", "10.0.0.9", "--name", "New"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Door 1 inserted.\n");
    EXPECT_EQ(Doors(), (std::vector<DoorRecord>{Door("10.0.0.1", "A", 1, 10), Door("10.0.0.9", "New", 2, 0),
                                                 Door("10.0.0.2", "B2", 2, 0), Door("10.0.0.3", "C", 0, 30)}));
    // At the end, with nothing moved on, they are the editor's 0 and 10.
    EXPECT_EQ(Doorctl({"doors", "insert-after", "3", "--ip", "10.0.0.10", "--relay", "1"}).status, 0);
    EXPECT_EQ(Doors().back(), Door("10.0.0.10", "", 1, 10));

    EXPECT_EQ(Doorctl({"doors", "delete", "1"}).status, 0);
    EXPECT_EQ(Doors(), (std::vector<DoorRecord>{Door("10.0.0.1", "A", 1, 10), Door("10.0.0.2", "B2", 2, 0),
                                                 Door("10.0.0.3", "C", 0, 30), Door("10.0.0.10", "", 1, 10)}));
    // The last index's values are gone, not left behind as a fifth door's leftovers.
    EXPECT_FALSE(Folder()->ValueExists(DoorIpValueName(4)));
    EXPECT_FALSE(Folder()->ValueExists(DoorRelayValueName(4)));
}

// Asking first is set and cleared per door, and moves with its door when doors are inserted and
// deleted before it.
TEST_F(DoorsCommandTest, ConfirmIsSetClearedAndMovesWithItsDoor) {
    SeedThree();
    auto asking = [] {
        std::vector<bool> confirm;
        for (const DoorRecord& d : Doors()) confirm.push_back(d.confirm);
        return confirm;
    };
    EXPECT_EQ(Doorctl({"doors", "set", "1", "--confirm", "yes"}).status, 0);
    EXPECT_EQ(asking(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Doors()[1], (DoorRecord{"10.0.0.2", "B", 2, 50, true})) << "nothing else of the door changes";

    EXPECT_EQ(Doorctl({"doors", "insert-after", "0", "--ip", "10.0.0.9"}).status, 0);
    EXPECT_EQ(asking(), (std::vector<bool>{false, false, true, false})) << "B moved on to 2, asking";
    EXPECT_EQ(Doorctl({"doors", "insert-after", "3", "--ip", "10.0.0.8", "--confirm", "yes"}).status, 0);
    EXPECT_EQ(asking(), (std::vector<bool>{false, false, true, false, true}));

    EXPECT_EQ(Doorctl({"doors", "delete", "1"}).status, 0);
    EXPECT_EQ(asking(), (std::vector<bool>{false, true, false, true})) << "B moved up to 1, asking";
    EXPECT_EQ(Doorctl({"doors", "delete", "1"}).status, 0);
    EXPECT_EQ(asking(), (std::vector<bool>{false, false, true}));
    EXPECT_FALSE(Folder()->ValueExists(DoorConfirmValueName(3))) << "nothing left past the end";

    EXPECT_EQ(Doorctl({"doors", "set", "2", "--confirm", "no"}).status, 0);
    EXPECT_EQ(asking(), (std::vector<bool>{false, false, false}));
    for (int n = 0; n < 4; ++n)
        EXPECT_FALSE(Folder()->ValueExists(DoorConfirmValueName(n))) << "a door that doesn't ask holds no value";
}

// add appends after the last door, the first one on an empty list, with the options of set.
TEST_F(DoorsCommandTest, AddAppendsAfterTheLastDoor) {
    Outcome r = Doorctl({"doors", "add", "--ip", "127.0.0.1", "--name", "Test door"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Door 0 added.\n");
    EXPECT_EQ(Doors(), (std::vector<DoorRecord>{Door("127.0.0.1", "Test door", 0, 10)}));

    r = Doorctl({"doors", "add", "--ip", "10.0.0.2", "--relay", "2", "--time", "45", "--confirm", "yes"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Door 1 added.\n");
    EXPECT_EQ(Doors(), (std::vector<DoorRecord>{Door("127.0.0.1", "Test door", 0, 10),
                                                 DoorRecord{"10.0.0.2", "", 2, 45, true}}));

    // A door left past the end of the list (after an emptied IP) is replaced, not moved.
    StoreDoor(3, "10.0.0.4", "beyond the end", 1, 10);
    EXPECT_EQ(Doorctl({"doors", "add", "--ip", "10.0.0.3"}).status, 0);
    EXPECT_EQ(Doors().size(), 4u);
    EXPECT_EQ(Doors()[2], Door("10.0.0.3", "", 0, 10));
}

TEST_F(DoorsCommandTest, DoorZeroCanBeSetUpOnAnEmptyListAndGetsTheEditorsDefaults) {
    EXPECT_EQ(Doorctl({"doors", "set", "0", "--ip", "127.0.0.1"}).status, 0);
    EXPECT_EQ(Doors(), (std::vector<DoorRecord>{Door("127.0.0.1", "", 0, 10)}));
}

struct RefusalCase {
    const char* label;
    std::vector<std::string> args;
    std::string error;
};

class DoorsRefusalTest : public DoorsCommandTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(DoorsRefusalTest, RefusesWithStatusTwoAndWritesNothing) {
    SeedThree();
    const auto before = FolderValues();
    const Outcome r = Doorctl(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, StartsWith("ERROR: " + GetParam().error));
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(FolderValues(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DoorsRefusalTest,
    ::testing::Values(
        RefusalCase{"relay_above_2", {"doors", "set", "0", "--relay", "3"}, "--relay must be from 0 to 2"},
        RefusalCase{"relay_negative", {"doors", "set", "0", "--relay", "-1"}, "--relay must be from 0 to 2"},
        RefusalCase{"time_negative", {"doors", "set", "0", "--time", "-5"}, "--time must be a whole number"},
        RefusalCase{"time_not_numeric", {"doors", "set", "0", "--time", "1x"}, "--time must be a whole number"},
        RefusalCase{"time_too_big", {"doors", "set", "0", "--time", "99999999999"}, "--time must be"},
        RefusalCase{"index_past_the_list", {"doors", "set", "3", "--name", "x"}, "There is no door 3: the list has 3 doors"},
        RefusalCase{"index_not_numeric", {"doors", "delete", "one"}, "The door index K must be a whole number"},
        RefusalCase{"empty_ip", {"doors", "set", "1", "--ip", ""}, "--ip must not be empty"},
        RefusalCase{"ip_with_a_line_end", {"doors", "set", "1", "--ip", "10.0.0.1\n"}, "--ip holds the control character U+000A"},
        RefusalCase{"ip_not_utf8", {"doors", "insert-after", "1", "--ip", "10.0.0.\xff"}, "--ip is not valid UTF-8 text"},
        RefusalCase{"ip_too_long", {"doors", "add", "--ip", std::string(32768, 'a')}, "--ip is longer than 32767 characters"},
        RefusalCase{"add_without_ip", {"doors", "add", "--name", "x"}, "--ip is needed"},
        RefusalCase{"add_with_an_index", {"doors", "add", "0", "--ip", "1.2.3.4"}, "Unexpected argument '0'"},
        RefusalCase{"nothing_to_set", {"doors", "set", "1"}, "Nothing to set"},
        RefusalCase{"confirm_not_yes_or_no", {"doors", "set", "1", "--confirm", "true"}, "--confirm must be yes or no"},
        RefusalCase{"confirm_empty", {"doors", "insert-after", "1", "--ip", "1.2.3.4", "--confirm="},
                    "--confirm must be yes or no"},
        RefusalCase{"insert_without_ip", {"doors", "insert-after", "0", "--name", "x"}, "--ip is needed"},
        RefusalCase{"insert_past_the_list", {"doors", "insert-after", "3", "--ip", "1.2.3.4"}, "There is no door 3"},
        RefusalCase{"insert_bad_relay_after_good_ip", {"doors", "insert-after", "0", "--ip", "1.2.3.4", "--relay", "7"},
                    "--relay must be from 0 to 2"},
        RefusalCase{"delete_past_the_list", {"doors", "delete", "9"}, "There is no door 9"},
        RefusalCase{"open_past_the_list", {"doors", "open", "3"}, "There is no door 3"},
        RefusalCase{"unknown_option", {"doors", "set", "0", "--colour", "red"}, "Unknown option --colour"},
        RefusalCase{"option_without_value", {"doors", "set", "0", "--name"}, "--name needs a value"},
        RefusalCase{"unknown_subcommand", {"doors", "rename", "0"}, "Unknown doors command 'rename'"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(DoorsCommandTest, AFailureHalfWayLeavesTheStoreAsItWas) {
    SeedThree();
    // Door 2's relay is text: moving it on fails after door 3 has been written.
    Folder()->WriteString(DoorRelayValueName(1), "two");
    const auto before = FolderValues();
    const Outcome r = Doorctl({"doors", "insert-after", "0", "--ip", "10.0.0.9"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("App_Ormel_RELAY_1"));
    EXPECT_EQ(FolderValues(), before);
}

// A one-connection controller on the door port: what it received, and when the first byte came.
struct Reception {
    std::string bytes;
    std::chrono::steady_clock::time_point firstByteAt;
};

class LoopbackController {
public:
    explicit LoopbackController(const std::string& address)
        : acceptor_(io_, {boost::asio::ip::make_address(address), kDoorControllerPort}) {
        received_ = std::async(std::launch::async, [this] {
            boost::asio::ip::tcp::socket socket = acceptor_.accept();
            Reception reception;
            char chunk[4096];
            boost::system::error_code ec;
            std::size_t n = socket.read_some(boost::asio::buffer(chunk), ec);
            reception.firstByteAt = std::chrono::steady_clock::now();
            while (!ec) {
                reception.bytes.append(chunk, n);
                n = socket.read_some(boost::asio::buffer(chunk), ec);
            }
            return reception;
        });
    }
    Reception Received() { return received_.get(); }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::future<Reception> received_;
};

TEST_F(DoorsCommandTest, OpenSendsTheButtonsCommandAHundredMillisecondsAfterConnecting) {
    const std::string address = OwnLoopbackAddress();
    LoopbackController controller(address);
    StoreDoor(0, "10.0.0.1", "Other", 0, 10);
    StoreDoor(1, address, "Gate", 2, 50);
    // Measured from before the command starts, which surely precedes the connection: the peer's
    // accept can come later than the client's connected event on a busy machine.
    const auto started = std::chrono::steady_clock::now();
    const Outcome r = Doorctl({"doors", "open", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, IsEmpty());
    const Reception reception = controller.Received();
    EXPECT_EQ(reception.bytes, BuildRelayCommand(2, 50));
    EXPECT_GE(reception.firstByteAt - started, std::chrono::milliseconds(kRelayCommandDelayMs));
    ASSERT_EQ(journal_.size(), 1u);
    EXPECT_THAT(journal_[0], StartsWith("door press: door=1 name=Gate address=" + address + " relay=2 open_time=50 at="));
    EXPECT_THAT(journal_[0], HasSubstr(" outcome=delivered operator="));
    EXPECT_THAT(journal_[0], EndsWith(" program=\"doorctl " + std::string(kVersion) + " (Ormel Door Opener)\""));
}

#ifndef _WIN32
// The whole way once: the entry as the system's log socket receives it.
TEST_F(DoorsCommandTest, OpenIsJournalledOnTheSystemsLogSocket) {
    journalWriter_.reset();
    TJournalSocket logSocket;
    const std::string address = OwnLoopbackAddress();
    LoopbackController controller(address);
    StoreDoor(0, address, "Gate", 1, 10);
    const Outcome r = Doorctl({"doors", "open", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto entry = logSocket.Receive();
    ASSERT_TRUE(entry);
    EXPECT_THAT(*entry, StartsWith("<37>"));
    EXPECT_THAT(*entry, HasSubstr(" ormel-door-opener[" + std::to_string(getpid()) + "]: door press: door=0 name=Gate "
                                  "address=" + address + " relay=1 open_time=10 at="));
    EXPECT_THAT(*entry, EndsWith(" program=\"doorctl " + std::string(kVersion) + " (Ormel Door Opener)\""));
}
#endif

TEST_F(DoorsCommandTest, OpenFailuresAreConnectionErrorsWithStatusOne) {
    const std::string address = OwnLoopbackAddress();  // nothing listens there
    StoreDoor(0, address, "Gate", 1, 10);
    Outcome r = Doorctl({"doors", "open", "0", "--timeout", "1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, StartsWith("CONNECTION ERROR! "));
    EXPECT_THAT(r.out, IsEmpty());

    Folder()->DeleteValue(DoorOpenTimeValueName(0));
    r = Doorctl({"doors", "open", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "CONNECTION ERROR! Failed to get data for 'App_Ormel_OPEN_TIME_0'\n");

    // Each failed press once, with the message printed; a door that isn't there was never pressed.
    EXPECT_EQ(Doorctl({"doors", "open", "5"}).status, 2);
    ASSERT_EQ(journal_.size(), 2u);
    EXPECT_THAT(journal_[0], HasSubstr(" outcome=failed message=\"CONNECTION ERROR! "));
    EXPECT_THAT(journal_[1], HasSubstr(" open_time=- at="));
    EXPECT_THAT(journal_[1],
                HasSubstr(" outcome=failed message=\"CONNECTION ERROR! Failed to get data for 'App_Ormel_OPEN_TIME_0'\" "));
}

}  // namespace
