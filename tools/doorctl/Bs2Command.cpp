#include "tools/doorctl/Bs2Command.h"

#include "app/Parameters.h"
#include "app/TAPIRegistry.h"
#include "app/TCrypt.h"
#include "bs2_api/BaseAddress.h"
#include "bs2_api/TDM_BS2API.h"
#include "door_opener/core/DoorOpenerIdentity.h"
#include "platform/base/Exception.h"
#include "platform/base/Secret.h"
#include "platform/base/Text.h"
#include "platform/json/Json.h"
#include "tools/doorctl/CommandOptions.h"
#include "tools/doorctl/ProcessDumps.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <set>
#include <istream>
#include <ostream>

namespace {

// Shared end of the help: Bs2Usage puts it after the whole list and RunBs2 after one command's
// usage. The order of password sources told here is the order of the tests in PasswordFrom, so the
// two have to change together.
const char* const kConnection =
    "Connection (each defaults to what the program's connection panel stored):\n"
    "  --https | --http     the protocol          --ip ADDRESS    the server's address\n"
    "  --port PORT          the server's port     --user LOGIN    the login id\n"
    "  --ca-file FILE       PEM file of CAs to trust besides the system's\n"
    "The password is never an argument: it is read from standard input's first line with\n"
    "--password-stdin, from the environment variable NAME with --password-env NAME, else the\n"
    "one the connection panel stored, else asked on the terminal without echo.\n"
    "Output: one JSON object a line; --table for people. A call the server refuses prints its\n"
    "code and message and exits with status 1.\n";

// The logged-in client, made at the first call that needs it: a command checks its own options
// first, so that a wrong command line sends nothing.
class TBs2Session {
public:
    // The session keeps no login state of its own; the callback given here decides whether a login
    // is still due.
    explicit TBs2Session(std::function<TDM_BS2API&()> login) : FLogin(std::move(login)) {}
    // May throw, as the first call does the login. Call it after the last option check, or a wrong
    // command line reaches the server before it is rejected.
    TDM_BS2API& Api() { return FLogin(); }

private:
    std::function<TDM_BS2API&()> FLogin;
};

using Bs2Call = int (*)(TBs2Session&, const ParsedOptions&, DoorctlIo&);

// Prints rows as JSON lines or, with --table, as tab-separated columns taken from the scalar
// members of the first row.
class TRowPrinter {
public:
    // Keeps a reference to `io`, so the printer must not outlive it. The columns belong to the
    // printer, so one printer makes one table.
    TRowPrinter(DoorctlIo& io, bool table) : FIo(io), FTable(table) {}

    void Print(const TJSONValue& row) {
        if (!FTable) {
            FIo.out << row.ToJSON() << "\n";
            return;
        }
        // The first row fixes the columns for the whole table.
        // {"id":1,"name":"A","group":{"id":2}} gives id and name; group is left out because a
        // nested value has no single-cell form. A first row that isn't an object gives no columns,
        // and the lines stay empty.
        if (!FHeaderDone) {
            if (row.IsObject())
                for (const TJSONPair& pair : row.Pairs())
                    if (!pair.Value().IsObject() && !pair.Value().IsArray()) FColumns.emplace_back(pair.Key());
            for (std::size_t i = 0; i < FColumns.size(); ++i) FIo.out << (i ? "\t" : "") << FColumns[i];
            FIo.out << "\n";
            FHeaderDone = true;
        }
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            // A later row may lack a member the first one had; an empty cell keeps the cells after
            // it under their own headings.
            const TJSONValue* cell = row.Find(FColumns[i]);
            FIo.out << (i ? "\t" : "") << (cell ? cell->Value() : "");
        }
        FIo.out << "\n";
    }

    // For "UserCollection" the rows are looked up at "UserCollection.rows". A reply without that
    // array prints nothing and raises nothing, so PrintCollection still returns success for it.
    void PrintRows(const TJSONValue& reply, const std::string& collection) {
        const TJSONValue* rows = reply.FindPath(collection + ".rows");
        if (!rows || !rows->IsArray()) return;
        for (const TJSONValue& row : rows->Elements()) Print(row);
    }

private:
    DoorctlIo& FIo;
    bool FTable;
    bool FHeaderDone = false;
    std::vector<std::string> FColumns;
};

// "table" is among the options SpecOf gives each command, so a handler can use this without naming
// the flag in its kSubcommands row.
TRowPrinter Printer(const ParsedOptions& options, DoorctlIo& io) {
    return TRowPrinter(io, options.flags.count("table") > 0);
}

// A call the server refused: its code and message, status 1.
int Refused(const TResponse& response, DoorctlIo& io) {
    // Written to io.err so that a program reading the JSON lines from io.out never meets this
    // text.
    io.err << "ERROR: The server refused the call: code " << response.code << ": " << response.message << "\n";
    return kExitFailure;
}

// The usual end of a listing call: its rows, or the server's refusal.
int PrintCollection(const TResponse& response, const TJSONObject& reply, const std::string& collection,
                    const ParsedOptions& options, DoorctlIo& io) {
    if (!response.ok) return Refused(response, io);
    Printer(options, io).PrintRows(reply, collection);
    return kExitSuccess;
}

// `allowed` is both the number of words accepted and the index of the first one too many: with 1
// allowed and the words 7 8, positional[1] is 8 and the message names it.
void NoPositional(const ParsedOptions& options, std::size_t allowed = 0) {
    if (options.positional.size() > allowed)
        throw UsageError{"Unexpected argument '" + options.positional[allowed] + "'."};
}

// Returns the word as typed; callers that need a number check it themselves.
std::string OnePositional(const ParsedOptions& options, const std::string& what) {
    if (options.positional.empty()) throw UsageError{"The " + what + " is missing."};
    NoPositional(options, 1);
    return options.positional[0];
}

int Users(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    TResponse response;
    // A pointer because the two branches take their reply from different overloads, and a
    // reference couldn't be bound after its declaration.
    const TJSONObject* reply = nullptr;
    if (const auto group = options.Value("group")) {
        // The lower bound is the smallest 32-bit integer. It is written as a subtraction because
        // 2147483648 doesn't fit an int, so putting a minus before it would give a wider type.
        const std::int32_t id = ParseIntOption(*group, "--group", -2147483647 - 1, 2147483647);
        reply = &session.Api().getUsers(response, id, options.Value("order-by").value_or(""));
    } else {
        reply = &session.Api().getUsers(response, options.Value("search").value_or(""));
    }
    return PrintCollection(response, *reply, "UserCollection", options, io);
}

int UserGroups(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    TResponse response;
    T2UserGroups groups;
    // The call's signature asks for the typed list as well; printing works from the returned JSON
    // alone.
    const TJSONObject& reply = session.Api().BS2_getUserGroups(response, groups);
    return PrintCollection(response, reply, "UserGroupCollection", options, io);
}

int Cards(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    // The defaults go through the same parser as typed values. An offset may be 0, but a limit of
    // 0 is rejected because its range starts at 1.
    const std::int32_t offset = ParseIntOption(options.Value("offset").value_or("0"), "--offset", 0, 2147483647);
    const std::int32_t limit = ParseIntOption(options.Value("limit").value_or("200"), "--limit", 1, 2147483647);
    TResponse response;
    std::int32_t total = 0;
    const TJSONObject& reply = session.Api().getCards(response, total, offset, limit);
    return PrintCollection(response, reply, "CardCollection", options, io);
}

// "--types 4865,4866" as the event-type condition's JSON array elements: "4865","4866".
std::string EventTypeCodes(const std::string& list) {
    std::string elements;
    for (const std::string& code : ListOption(list)) {
        // Called for its check alone: the result is dropped and the code goes between the quotes
        // as typed. An empty list skips the loop and gives an empty string.
        ParseIntOption(code, "Each --types code", 0, 2147483647);
        elements += (elements.empty() ? "\"" : ",\"") + code + "\"";
    }
    return elements;
}

int Events(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    // Rejects every positional word; "events follow" doesn't get here, as RunBs2 sends it to
    // FollowEvents.
    NoPositional(options);
    const std::string device = options.Value("device").value_or("");
    const std::string types = EventTypeCodes(options.Value("types").value_or(""));
    const bool range = options.Has("from") || options.Has("to");
    // One end alone is refused. Getting past this test is also what makes the dereferences of
    // "from" and "to" below valid, since Value returns nothing for an option not given.
    if (range && (!options.Has("from") || !options.Has("to")))
        throw UsageError{"--from and --to go together."};
    if (range && (options.Has("since") || options.Has("limit")))
        throw UsageError{"--from/--to can't be combined with --since or --limit."};
    const std::int32_t limit = ParseIntOption(options.Value("limit").value_or("100"), "--limit", 1, 2147483647);
    TResponse response;
    TMarcatges marcatges;
    // The two forms are different overloads: the range one takes both ends and the sort direction,
    // the other a start time and a maximum count. The checks above keep options of one form from
    // being mixed into the other.
    const TJSONObject& reply =
        range ? session.Api().getEvents(response, marcatges, *options.Value("from"), *options.Value("to"), device,
                                        types, options.flags.count("descending") > 0)
              : session.Api().getEvents(response, marcatges, options.Value("since").value_or(""), device, types, limit);
    return PrintCollection(response, reply, "EventCollection", options, io);
}

int EventTypes(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    TResponse response;
    TRowPrinter printer = Printer(options, io);
    const auto filter = options.Value("filter");
    // Without a filter the server's own rows are printed. With one, the result comes as typed
    // objects and has to be turned back into rows.
    if (!filter) {
        const TJSONObject& reply = session.Api().getEventTypes(response);
        if (!response.ok) return Refused(response, io);
        printer.PrintRows(reply, "EventTypeCollection");
        return kExitSuccess;
    }
    TEventTypes types;
    session.Api().getEventTypesList(response, types, ListOption(*filter));
    if (!response.ok) return Refused(response, io);
    for (const auto& type : types.eventTypes) {
        // Each type is written as JSON and parsed again so that the printer can treat it like a
        // server row, in both output forms. Name and description are escaped because a quote or
        // backslash in them would break the parse; the code is a number and needs no quotes.
        const std::string json = "{\"code\":" + IntToStr(type->Code()) + ",\"name\":\"" + JSONEscape(type->Name()) +
                                 "\",\"description\":\"" + JSONEscape(type->Description()) +
                                 "\",\"alterable\":" + (type->Alterable() ? "true" : "false") +
                                 ",\"enable_alert\":" + (type->EnableAlert() ? "true" : "false") + "}";
        // The parsed document is a temporary that lives until the end of this statement. That is
        // long enough because Print keeps copies of the keys and no reference to the row.
        printer.Print(TJSONDocument::Parse(json).Root());
    }
    return kExitSuccess;
}

int Doors(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    TResponse response;
    // DoorList fills `response` while the arguments are being evaluated. PrintCollection takes it
    // by reference, so it sees the filled one; taken by value, it could be copied before the call.
    return PrintCollection(response, session.Api().DoorList(response), "DoorCollection", options, io);
}

int DoorOpen(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    // Both checks, one word and a number from 0 up, are over before the session is asked for the
    // client, so a mistyped id opens nothing.
    const std::int32_t id = ParseIntOption(OnePositional(options, "door id"), "The door id", 0, 2147483647);
    TResponse response;
    session.Api().DoorOpen(response, id);
    if (!response.ok) return Refused(response, io);
    // The output line is built from the response's code and message, not from the call's JSON.
    // Both are server text and are escaped; the id is already an integer.
    io.out << "{\"door_id\":" << id << ",\"code\":\"" << JSONEscape(response.code) << "\",\"message\":\""
           << JSONEscape(response.message) << "\"}\n";
    return kExitSuccess;
}

int Devices(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    TResponse response;
    return PrintCollection(response, session.Api().getDevices(response, ""), "DeviceCollection", options, io);
}

int Device(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    const std::string id = OnePositional(options, "device id");
    // Checks the form only; the call below takes the id as text.
    ParseIntOption(id, "The device id", 0, 2147483647);
    TResponse response;
    const TJSONObject& reply = session.Api().getDevices(response, id);
    if (!response.ok) return Refused(response, io);
    // One device comes as an object under "Device", not as an array of rows, so it goes straight
    // to Print. If the member is absent nothing is printed and the status is still 0.
    if (const TJSONValue* device = reply.Find("Device")) Printer(options, io).Print(*device);
    return kExitSuccess;
}

int WiegandFormats(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io) {
    NoPositional(options);
    TResponse response;
    TWiegandFormats formats;
    const TJSONObject& reply = session.Api().getWiegandFormats(response, formats);
    return PrintCollection(response, reply, "WiegandFormatCollection", options, io);
}

// Written by the signal handler and polled by FollowEvents. It has file scope because a signal
// handler is given no context, and is atomic because the handler can run between any two steps of
// the loop or, on Windows, on another thread.
std::atomic<bool> gInterrupted{false};

// Does no more than set the flag: taking a lock or writing to a stream isn't allowed in a signal
// handler. The loop in FollowEvents does the real shutdown.
extern "C" void OnInterrupt(int) { gInterrupted = true; }

// Follows the event stream until Ctrl-C (status 0) or until the server ends it (status 1, with
// what ended it). The callbacks run on the stream's reader thread; printing is serialised with
// the status lines.
int FollowEvents(TBs2Session& session, const ParsedOptions& options, DoorctlIo& io, bool https,
                 const std::string& ip, const std::string& port) {
    if (options.positional.size() > 1) throw UsageError{"Unexpected argument '" + options.positional[1] + "'."};
    TDM_BS2API& api = session.Api();
    std::mutex printing;
    TRowPrinter printer = Printer(options, io);
    const auto onEvent = [&](std::unique_ptr<TJSONDocument> event) {
        std::lock_guard lock(printing);
        if (event) {
            printer.Print(event->Root());
        } else {
            io.out << "null\n";
        }
        io.out.flush();
    };
    std::string ending;  // the last "Connection closed" status; guarded by `printing`
    const auto onStatus = [&](std::int32_t, const std::string& info) {
        std::lock_guard lock(printing);
        io.err << "event stream: " << info << "\n";
        if (info.starts_with("Connection closed")) ending = info;
    };
    gInterrupted = false;
    const auto previousInt = std::signal(SIGINT, OnInterrupt);
    const auto previousTerm = std::signal(SIGTERM, OnInterrupt);
    int status = kExitSuccess;
    try {
        api.EventsActivate(https, ip, port, onEvent, onStatus);
        while (!gInterrupted && api.ipeWSC->Connected()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const bool ended = !gInterrupted;
        api.EventsDeactivate();  // after an end, waits until the reader thread has reported it
        if (ended) {
            std::lock_guard lock(printing);
            io.err << "ERROR: The server ended the event stream" << (ending.empty() ? "." : ": " + ending) << "\n";
            status = kExitFailure;
        }
    } catch (...) {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
        throw;
    }
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    return status;
}

// One command: `name` is matched exactly, `withValue` and `flags` are added to the common options
// by SpecOf, and `call` does the work.
struct Bs2Subcommand {
    const char* name;
    const char* usage;
    std::set<std::string> withValue;
    std::set<std::string> flags;
    Bs2Call call;
};

// Lookup, option parsing and help all read this table, so a new command needs its handler and a
// row here; row order is help order. The "events" row also accepts stream-port, which FollowEvents
// uses, because options are parsed before RunBs2 tells the two forms apart.
const Bs2Subcommand kSubcommands[] = {
    {"users", "doorctl bs2 users [--search TEXT | --group ID [--order-by FIELD:DESC]]\n  The users, by text or of one group.\n",
     {"search", "group", "order-by"}, {}, Users},
    {"user-groups", "doorctl bs2 user-groups\n  Every user group with its place in the tree.\n", {}, {}, UserGroups},
    {"cards", "doorctl bs2 cards [--offset N] [--limit N]\n  The cards, 200 at a time unless --limit says.\n",
     {"offset", "limit"}, {}, Cards},
    {"events",
     "doorctl bs2 events [--since ISO8601] [--limit N] [--device ID] [--types CODE,...]\n"
     "doorctl bs2 events --from ISO8601 --to ISO8601 [--descending] [--device ID] [--types CODE,...]\n"
     "  The event log: since a time, at most N (100 unless given), oldest first; or between two times\n"
     "  (at most 3000). doorctl bs2 events follow: the live event stream (see below).\n",
     {"since", "limit", "device", "types", "from", "to", "stream-port"}, {"descending"}, Events},
    {"event-types", "doorctl bs2 event-types [--filter TEXT,...]\n  The event types; with --filter those whose name holds one of the texts.\n",
     {"filter"}, {}, EventTypes},
    {"doors", "doorctl bs2 doors\n  The server's doors.\n", {}, {}, Doors},
    {"door-open", "doorctl bs2 door-open ID\n  Opens the server's door ID.\n", {}, {}, DoorOpen},
    {"devices", "doorctl bs2 devices\n  The server's devices.\n", {}, {}, Devices},
    {"device", "doorctl bs2 device ID\n  One device's configuration.\n", {}, {}, Device},
    {"wiegand-formats", "doorctl bs2 wiegand-formats\n  The card formats.\n", {}, {}, WiegandFormats},
};

struct Bs2Connection {
    bool https = true;
    std::string ip;
    std::string port;
    std::string user;
    TSecret password;  // moved into the client by the login, which forgets it once sent
};

// The password in one buffer; a copy that passed on the way (a decoded or typed text) is wiped.
TSecret PasswordFrom(const ParsedOptions& options, DoorctlIo& io, const std::string& stored) {
    if (options.flags.count("password-stdin")) {
        TSecret line;
        char c = 0;
        bool any = false;
        while (io.in.get(c)) {
            any = true;
            if (c == '\n') break;
            line.Append(c);
        }
        if (!any) throw UsageError{"--password-stdin: standard input holds no line."};
        if (line.Text().ends_with('\r')) line.DropLast(1);
        return line;
    }
    if (const auto name = options.Value("password-env")) {
        const char* value = std::getenv(name->c_str());
        if (!value) throw UsageError{"--password-env: the environment variable " + *name + " is not set."};
        return TSecret(value);
    }
    if (!stored.empty()) {
        std::string decoded = TCrypt::DecodePWDEx(stored, TCrypt::ScramblerKey());
        TSecret password(decoded);
        WipeText(decoded);
        return password;
    }
    if (io.readSecret) {
        if (auto typed = io.readSecret("BioStar 2 password: ")) {
            TSecret password(*typed);
            WipeText(*typed);
            return password;
        }
    }
    throw UsageError{"No password: give --password-stdin or --password-env NAME (there is no terminal to ask on)."};
}

Bs2Connection ConnectionFrom(const ParsedOptions& options, DoorctlIo& io) {
    TAPIRegistry reg(registry_folder, true);
    Bs2Connection c;
    c.https = reg.ReadString("bs2-api-protocol") != "http";
    if (options.flags.count("http")) c.https = false;
    if (options.flags.count("https")) c.https = true;
    c.ip = options.Value("ip").value_or(reg.ReadString("bs2-api-ip"));
    c.port = options.Value("port").value_or(reg.ReadString("bs2-api-port"));
    if (c.port.empty()) c.port = c.https ? "443" : "80";
    c.user = options.Value("user").value_or(reg.ReadString("bs2-userid"));
    if (c.ip.empty()) throw UsageError{"No server: give --ip (the connection panel stored none)."};
    MakeBaseAddress(c.https, c.ip, c.port);  // a wrong address fails here, before a password is asked for
    c.password = PasswordFrom(options, io, reg.ReadString("bs2-password"));
    return c;
}

// The pointer leads into the constant table and stays valid for the whole run; nullptr means no
// such command.
const Bs2Subcommand* FindSubcommand(const std::string& name) {
    for (const Bs2Subcommand& s : kSubcommands)
        if (name == s.name) return &s;
    return nullptr;
}

// For "cards" the options with a value become the five common ones plus offset and limit. "help"
// isn't listed because ParseOptions accepts it by itself.
OptionSpec SpecOf(const Bs2Subcommand& s) {
    OptionSpec accepted{{"ip", "port", "user", "password-env", "ca-file"},
                        {"https", "http", "password-stdin", "table"}};
    accepted.withValue.insert(s.withValue.begin(), s.withValue.end());
    accepted.flags.insert(s.flags.begin(), s.flags.end());
    return accepted;
}

}  // namespace

std::string Bs2Usage() {
    std::string text;
    for (const Bs2Subcommand& s : kSubcommands) text += std::string(s.usage) + "\n";
    text += "doorctl bs2 events follow [--stream-port PORT]\n"
            "  The server's events as they happen, one JSON object a line, until Ctrl-C, or until the\n"
            "  stream ends (status 1, with what ended it); the stream's port is the server's port unless\n"
            "  given.\n\n";
    return text + kConnection;
}

int RunBs2(const std::vector<std::string>& args, DoorctlIo& io) {
    const std::string sub = args.empty() ? "" : args[0];
    if (sub.empty()) throw UsageError{"A bs2 command is missing. Type \"doorctl bs2 --help\" for the list."};
    if (sub == "--help" || sub == "-h") {
        io.out << Bs2Usage();
        return kExitSuccess;
    }
    const Bs2Subcommand* command = FindSubcommand(sub);
    if (!command) throw UsageError{"Unknown bs2 command '" + sub + "'."};
    const ParsedOptions options = ParseOptions({args.begin() + 1, args.end()}, SpecOf(*command));
    if (options.flags.count("help")) {
        io.out << command->usage << "\n" << kConnection;
        return kExitSuccess;
    }
    if (options.flags.count("http") && options.flags.count("https"))
        throw UsageError{"--http and --https exclude each other."};
    SetDoorOpenerIdentity();
    // While the password is in memory (until the command ends) no core dump or debugger of the
    // same user sees it.
    const TNoProcessDumps noDumps;
    Bs2Connection connection = ConnectionFrom(options, io);

    // A refused login ends the command like a refused call.
    struct LoginRefused {
        TResponse response;
    };
    TDM_BS2API api;
    if (const auto caFile = options.Value("ca-file")) api.SetCAFile(*caFile);
    bool loggedIn = false;
    TBs2Session session([&]() -> TDM_BS2API& {
        if (!loggedIn) {
            TResponse login;
            try {
                api.Login(login, connection.https, connection.ip, connection.port, connection.user,
                          std::move(connection.password));
                api.ForgetPassword();  // sent; doorctl never logs in again
            } catch (const std::exception&) {
                api.ForgetPassword();
                if (!login.ok && !login.code.empty()) throw LoginRefused{login};
                throw;
            }
            loggedIn = true;
        }
        return api;
    });
    int status = kExitFailure;
    try {
        const bool follow = command->call == Events && !options.positional.empty() && options.positional[0] == "follow";
        status = follow ? FollowEvents(session, options, io, connection.https, connection.ip,
                                       options.Value("stream-port").value_or(connection.port))
                        : command->call(session, options, io);
    } catch (const LoginRefused& refused) {
        return Refused(refused.response, io);
    }
    if (loggedIn) {
        try {
            TResponse logout;
            api.Logout(logout);
        } catch (const std::exception&) {
            // The work is done; a session the server keeps a while longer harms nothing.
        }
    }
    return status;
}
