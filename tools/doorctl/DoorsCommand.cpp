#include "tools/doorctl/DoorsCommand.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "door_opener/core/DoorIpText.h"
#include "door_opener/core/DoorList.h"
#include "door_opener/core/DoorOpenerIdentity.h"
#include "door_opener/core/PressJournal.h"
#include "door_opener/core/RelayCommand.h"
#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "platform/registry/Registry.h"
#include "platform/tcp/TcpClient.h"
#include "tools/doorctl/CommandOptions.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <thread>

namespace {

constexpr int kDefaultRelay = 0;       // what the editor shows and stores for a door without one
constexpr int kDefaultOpenTime = 10;   // likewise, in tenths of a second
// doorctl as the press journal names it, beside the window's "Ormel Door Opener V...".
constexpr const char* kJournalledProgram = "doorctl " DOORCTL_VERSION " (Ormel Door Opener)";

const char* const kList =
    "doorctl doors list [--json]\n"
    "  The doors in panel order: index, IP, name, relay, opening time (x100 ms), whether a press\n"
    "  asks first (yes/no). --json prints one JSON array of objects {\"index\", \"ip\", \"name\",\n"
    "  \"relay\", \"open_time\", \"confirm\"}; a relay or time that is not stored is null there and\n"
    "  \"-\" in the table.\n";
const char* const kOpen =
    "doorctl doors open N [--timeout S]\n"
    "  Opens door N as its button does: connects to its controller (port 65442, at most S seconds,\n"
    "  3 unless given), sends the relay command 100 ms later, disconnects. Exit status 0 once sent;\n"
    "  1 with \"CONNECTION ERROR! \" and the reason otherwise. Never asks first, even for a door\n"
    "  that does in the program. Each press goes to the system's journal (syslog, or the\n"
    "  Application event log on Windows) under \"ormel-door-opener\", as the program's do.\n";
const char* const kSet =
    "doorctl doors set N [--ip A] [--name T] [--relay R] [--time D] [--confirm yes|no]\n"
    "  Changes door N's values as the door editor stores them: relay 0, 1 or 2; opening time a\n"
    "  whole number of tenths of a second, 0 or more; --confirm yes makes a press of the door ask\n"
    "  \"Open NAME?\" first (the editor row's \"Ask before opening\"). The IP is what the editor's\n"
    "  IP field takes: valid UTF-8, no control characters, at most 32767 characters; an empty IP is\n"
    "  refused (it would end the list at N: use doors delete). All of it is stored, or nothing.\n";
const char* const kInsert =
    "doorctl doors insert-after K --ip A [--name T] [--relay R] [--time D] [--confirm yes|no]\n"
    "  Inserts a door after door K, moving the doors after it on by one, as the editor's add button\n"
    "  does. Relay and time default to those of the door that moved on (0 and 10 at the end); the\n"
    "  new door asks first only with --confirm yes. All of it is stored, or nothing.\n";
const char* const kAdd =
    "doorctl doors add --ip A [--name T] [--relay R] [--time D] [--confirm yes|no]\n"
    "  Adds a door after the last one (door 0 on an empty list), as the editor's add button on the\n"
    "  last row does. Relay and time default to 0 and 10 (or to what that index still holds, as\n"
    "  the editor's new row shows). All of it is stored, or nothing.\n";
const char* const kDelete =
    "doorctl doors delete K\n"
    "  Deletes door K, moving the doors after it up by one, as the editor's delete button does.\n"
    "  All of it is stored, or nothing.\n";

struct DoorEdits {
    std::optional<std::string> ip;
    std::optional<std::string> name;
    std::optional<std::int32_t> relay;
    std::optional<std::int32_t> openTime;
    std::optional<bool> confirm;
};

const OptionSpec kEditOptions{{"ip", "name", "relay", "time", "confirm"}, {}};

// Checks every value before anything is written.
DoorEdits ReadEdits(const ParsedOptions& options) {
    DoorEdits edits;
    edits.ip = options.Value("ip");
    edits.name = options.Value("name");
    if (const auto relay = options.Value("relay")) edits.relay = ParseIntOption(*relay, "--relay", 0, 2);
    if (const auto time = options.Value("time")) {
        // The editor's time field takes digits only.
        if (time->empty() || time->find_first_not_of("0123456789") != std::string::npos)
            throw UsageError{"--time must be a whole number of tenths of a second, 0 or more, not '" + *time + "'."};
        edits.openTime = ParseIntOption(*time, "--time", 0, 2147483647);
    }
    if (const auto confirm = options.Value("confirm")) {
        if (*confirm != "yes" && *confirm != "no")
            throw UsageError{"--confirm must be yes or no, not '" + *confirm + "'."};
        edits.confirm = *confirm == "yes";
    }
    if (edits.ip && edits.ip->empty())
        throw UsageError{"--ip must not be empty: an empty IP ends the door list. Use \"doorctl doors delete\"."};
    // What the editor's IP edit takes, and nothing else.
    if (edits.ip)
        if (const auto problem = DoorIpTextProblem(*edits.ip)) throw UsageError{"--ip " + *problem + "."};
    return edits;
}

// Checks form and range only; whether the door exists is left to RequireDoor, which needs the
// count from the store. For the words "2 3" the message names '3'.
std::int64_t ParseIndex(const std::vector<std::string>& positional, const std::string& what) {
    if (positional.size() != 1)
        throw UsageError{positional.empty() ? "The " + what + " is missing." : "Unexpected argument '" + positional[1] + "'."};
    return ParseIntOption(positional[0], "The " + what, 0, 2147483647);
}

void RequireDoor(std::int64_t n, std::int64_t count) {
    // Valid indexes run from 0 to count - 1. For n = 5 and count = 2 the text ends in "2 doors (0
    // to 1)."; an empty list has no range to show and ends in "0 doors."
    if (n >= count)
        throw UsageError{"There is no door " + IntToStr(n) + ": the list has " + IntToStr(count) +
                         (count == 1 ? " door" : " doors") + (count ? " (0 to " + IntToStr(count - 1) + ")." : ".")};
}

void WriteEdits(TRegistry& reg, std::int64_t n, const DoorEdits& edits) {
    if (edits.ip) reg.WriteString(DoorIpValueName(n), *edits.ip);
    if (edits.name) reg.WriteString(DoorNameValueName(n), *edits.name);
    if (edits.relay) reg.WriteInteger(DoorRelayValueName(n), *edits.relay);
    if (edits.openTime) reg.WriteInteger(DoorOpenTimeValueName(n), *edits.openTime);
    if (edits.confirm) StoreDoorConfirm(reg, n, *edits.confirm);
}

// A stored relay or time as the editor shows it (its fallbacks), for the rows it builds.
std::int32_t StoredOr(TRegistry& reg, const std::string& name, std::int32_t fallback) {
    try {
        // An Exception picks the fallback whatever made the read fail, so callers get a number
        // they can store.
        return reg.ReadInteger(name);
    } catch (const Exception&) {
        return fallback;
    }
}

std::string JsonInt(const std::optional<std::int32_t>& v) { return v ? IntToStr(*v) : "null"; }
std::string TableInt(const std::optional<std::int32_t>& v) { return v ? IntToStr(*v) : "-"; }

int List(const ParsedOptions& options, DoorctlIo& io) {
    if (!options.positional.empty()) throw UsageError{"Unexpected argument '" + options.positional[0] + "'."};
    TAPIRegistry reg(registry_folder, true);
    const DoorListReading reading = ReadDoorList(reg);
    if (options.flags.count("json")) {
        std::string text = "[";
        for (std::size_t i = 0; i < reading.doors.size(); ++i) {
            const DoorRecord& d = reading.doors[i];
            // Appended in place: a literal put before a temporary string (literal + std::string)
            // draws a false -Wrestrict from GCC 12 at -O3.
            if (i) text += ',';
            text.append("{\"index\":").append(IntToStr(static_cast<std::int64_t>(i)))
                .append(",\"ip\":\"").append(JSONEscape(d.ip))
                .append("\",\"name\":\"").append(JSONEscape(d.name))
                .append("\",\"relay\":").append(JsonInt(d.relay))
                .append(",\"open_time\":").append(JsonInt(d.openTime))
                .append(",\"confirm\":").append(d.confirm ? "true" : "false")
                .append("}");
        }
        io.out << text << "]\n";
    } else {
        // One text, written once: a stream insertion per field costs more than the reading.
        std::string text = "INDEX\tIP\tNAME\tRELAY\tTIME\tASK\n";
        for (std::size_t i = 0; i < reading.doors.size(); ++i) {
            const DoorRecord& d = reading.doors[i];
            text += IntToStr(static_cast<std::int64_t>(i));
            for (const std::string* field : {&d.ip, &d.name}) (text += '\t') += *field;
            ((text += '\t') += TableInt(d.relay)) += '\t';
            ((text += TableInt(d.openTime)) += '\t') += d.confirm ? "yes\n" : "no\n";
        }
        io.out << text;
    }
    if (reading.failure) throw Exception(*reading.failure);
    return kExitSuccess;
}

// The button's press, blocking: connect, the command 100 ms after the connection is reported,
// disconnect. Every failure reaches the caller as "CONNECTION ERROR! " + the reason.
int Open(const ParsedOptions& options, DoorctlIo& io) {
    const std::int64_t n = ParseIndex(options.positional, "door index N");
    const int timeout = ParseIntOption(options.Value("timeout").value_or(IntToStr(kPressTimeoutSeconds)),
                                       "--timeout", 1, 3600);
    // Journalled as the window's presses are, from the moment the door is known to exist.
    std::optional<DoorPress> press;
    try {
        DoorOpening opening;
        {
            // The count and the door from one read: a door renumbered meanwhile can't mix in.
            TAPIRegistry reg(registry_folder, true);
            const DoorValues values(reg);
            RequireDoor(n, values.Count());
            press = PressOf(n, values.Door(n));
            opening = DoorOpeningOf(values, n);
        }
        TTcpClient client;
        client.SetRemoteHost(opening.host);
        client.SetRemotePort(kDoorControllerPort);
        client.SetTimeout(timeout);
        bool connected = false;
        client.OnConnected = [&connected](int, const std::string&) { connected = true; };
        client.Connect();
        if (!connected) throw Exception("The connection was not reported as established.");
        std::this_thread::sleep_for(std::chrono::milliseconds(kRelayCommandDelayMs));
        client.SendText(opening.command);
        if (client.Connected()) client.Disconnect();
        JournalPress(*press, PressOutcome::Delivered, {}, kJournalledProgram);
        io.out << "Door " << n << " (" << opening.host << "): sent " << opening.command << "\n";
        return kExitSuccess;
    } catch (const UsageError&) {
        throw;
    } catch (const std::exception& e) {
        const std::string message = std::string("CONNECTION ERROR! ") + e.what();
        if (press) JournalPress(*press, PressOutcome::Failed, message, kJournalledProgram);
        io.err << message << "\n";
        return kExitFailure;
    }
}

int Set(const ParsedOptions& options, DoorctlIo& io) {
    const std::int64_t n = ParseIndex(options.positional, "door index N");
    const DoorEdits edits = ReadEdits(options);
    if (!edits.ip && !edits.name && !edits.relay && !edits.openTime && !edits.confirm)
        throw UsageError{"Nothing to set: give --ip, --name, --relay, --time or --confirm."};
    // The folder first: a store that can't be used fails with the store's own "Error opening".
    TAPIRegistry reg(registry_folder, true);
    RegistryTransaction transaction;
    // The editor always has a row 0, so door 0 can be set up on an empty list.
    RequireDoor(n, std::max<std::int64_t>(ReadDoorCount(reg), 1));
    WriteEdits(reg, n, edits);
    // A row the editor shows stores its relay and time as it is built; a set door gets them too.
    reg.WriteInteger(DoorRelayValueName(n), edits.relay.value_or(StoredOr(reg, DoorRelayValueName(n), kDefaultRelay)));
    reg.WriteInteger(DoorOpenTimeValueName(n),
                     edits.openTime.value_or(StoredOr(reg, DoorOpenTimeValueName(n), kDefaultOpenTime)));
    transaction.Commit();
    io.out << "Door " << n << " set.\n";
    return kExitSuccess;
}

// Puts a new door at index m (0 <= m <= count) with `edits`, moving the doors from m on by one.
void InsertDoor(TRegistry& reg, std::int64_t m, std::int64_t count, DoorEdits edits) {
    OpenDoorIndex(reg, m, count);
    // As the editor's new row: the relay and time that the door moved on left behind, else 0 and 10.
    if (!edits.relay) edits.relay = StoredOr(reg, DoorRelayValueName(m), kDefaultRelay);
    if (!edits.openTime) edits.openTime = StoredOr(reg, DoorOpenTimeValueName(m), kDefaultOpenTime);
    if (!edits.name) edits.name = "";
    WriteEdits(reg, m, edits);
}

DoorEdits ReadNewDoorEdits(const ParsedOptions& options) {
    DoorEdits edits = ReadEdits(options);
    if (!edits.ip) throw UsageError{"--ip is needed: a door without an IP would end the door list."};
    return edits;
}

int InsertAfter(const ParsedOptions& options, DoorctlIo& io) {
    const std::int64_t k = ParseIndex(options.positional, "door index K");
    const DoorEdits edits = ReadNewDoorEdits(options);
    // The folder first: a store that can't be used fails with the store's own "Error opening".
    TAPIRegistry reg(registry_folder, true);
    RegistryTransaction transaction;
    const std::int64_t count = ReadDoorCount(reg);
    RequireDoor(k, count);
    InsertDoor(reg, k + 1, count, edits);
    transaction.Commit();
    io.out << "Door " << k + 1 << " inserted.\n";
    return kExitSuccess;
}

int Add(const ParsedOptions& options, DoorctlIo& io) {
    if (!options.positional.empty()) throw UsageError{"Unexpected argument '" + options.positional[0] + "'."};
    const DoorEdits edits = ReadNewDoorEdits(options);
    // The folder first: a store that can't be used fails with the store's own "Error opening".
    TAPIRegistry reg(registry_folder, true);
    RegistryTransaction transaction;
    const std::int64_t count = ReadDoorCount(reg);
    InsertDoor(reg, count, count, edits);
    transaction.Commit();
    io.out << "Door " << count << " added.\n";
    return kExitSuccess;
}

int Delete(const ParsedOptions& options, DoorctlIo& io) {
    const std::int64_t k = ParseIndex(options.positional, "door index K");
    // The folder first: a store that can't be used fails with the store's own "Error opening".
    TAPIRegistry reg(registry_folder, true);
    RegistryTransaction transaction;
    const std::int64_t count = ReadDoorCount(reg);
    RequireDoor(k, count);
    CloseDoorIndex(reg, k, count);
    transaction.Commit();
    io.out << "Door " << k << " deleted.\n";
    return kExitSuccess;
}

}  // namespace

std::string DoorsUsage() {
    return std::string(kList) + "\n" + kOpen + "\n" + kSet + "\n" + kAdd + "\n" + kInsert + "\n" + kDelete;
}

int RunDoors(const std::vector<std::string>& args, DoorctlIo& io) {
    const std::string sub = args.empty() ? "" : args[0];
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    struct Subcommand {
        const char* name;
        const char* usage;
        OptionSpec options;
        int (*run)(const ParsedOptions&, DoorctlIo&);
    };
    static const Subcommand kSubcommands[] = {
        {"list", kList, {{}, {"json"}}, List},
        {"open", kOpen, {{"timeout"}, {}}, Open},
        {"set", kSet, kEditOptions, Set},
        {"add", kAdd, kEditOptions, Add},
        {"insert-after", kInsert, kEditOptions, InsertAfter},
        {"delete", kDelete, {}, Delete},
    };
    if (sub.empty() || sub == "--help" || sub == "-h") {
        if (sub.empty()) throw UsageError{"A doors command is missing: list, open, set, add, insert-after or delete."};
        io.out << DoorsUsage();
        return kExitSuccess;
    }
    for (const Subcommand& s : kSubcommands) {
        if (sub != s.name) continue;
        const ParsedOptions options = ParseOptions(rest, s.options);
        if (options.flags.count("help")) {
            io.out << s.usage;
            return kExitSuccess;
        }
        SetDoorOpenerIdentity();
        return s.run(options, io);
    }
    throw UsageError{"Unknown doors command '" + sub + "': list, open, set, add, insert-after or delete."};
}
