/*
 * Turns the command line into one call and its outcome into an exit status. RunDoorctl picks the
 * command from the first word; reg goes to RunReg, which parses the rest into a RegCommand and
 * passes it to one function per operation. Add, Delete and Export check first, ask for consent
 * before they overwrite or delete, and only then write. Failures travel as exceptions to the
 * handlers at the end of RunDoorctl, where UsageError gives status 2 and the others give 1.
 */
#include "tools/doorctl/Doorctl.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "tools/doorctl/CommandOptions.h"
#include "tools/doorctl/DoorctlUsage.h"
#include "tools/doorctl/DoorsCommand.h"
#include "tools/doorctl/RegArgs.h"
#include "tools/doorctl/RegFileReader.h"
#include "tools/doorctl/RegFileWriter.h"
#include "tools/doorctl/RegKeyName.h"
#include "tools/doorctl/RegQueryFormat.h"
#include "tools/doorctl/RegStoreAccess.h"
#include "tools/doorctl/SimulateControllerCommand.h"
#include "tools/doorctl/TextFiles.h"

#ifdef DOORCTL_WITH_BS2
#include "tools/doorctl/Bs2Command.h"
#endif

#include <istream>
#include <ostream>

#ifndef DOORCTL_VERSION
#error "DOORCTL_VERSION must be set by the build"
#endif

namespace {

constexpr const char* kNotFound = "The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.";

// An expected refusal or failure: its text goes to stderr after "ERROR: ".
struct Refusal {
    // Refusal has no base class, so RunDoorctl needs a handler for it beside the one for
    // std::exception.
    std::string message;
};

enum class Answer { Yes, No, NoTerminal };

// Asks until the answer is Yes or No; end of input counts as No.
Answer Confirm(DoorctlIo& io, const std::string& question) {
    // Without a terminal nothing is printed or read; the caller supplies its own refusal text for
    // that case.
    if (!io.terminal) return Answer::NoTerminal;
    std::string line;
    while (true) {
        io.out << question << std::flush;
        if (!std::getline(io.in, line)) {
            io.out << "\n";
            return Answer::No;
        }
        // Case and surrounding blanks don't count, so " YES " is a yes. Other input, an empty line
        // included, brings the question again.
        const std::string answer = AsciiLower(Trim(line));
        if (answer == "y" || answer == "yes") return Answer::Yes;
        if (answer == "n" || answer == "no") return Answer::No;
    }
}

// Goes ahead when `force`, or when the question is answered Yes; otherwise refuses.
void RequireConsent(DoorctlIo& io, bool force, const std::string& question, const std::string& withoutTerminal) {
    // Returning normally is the consent; the other outcomes throw, so a caller may write straight
    // after the call.
    if (force) return;
    switch (Confirm(io, question)) {
    case Answer::Yes: return;
    case Answer::No: throw Refusal{"The operation was cancelled by the user."};
    case Answer::NoTerminal: throw Refusal{withoutTerminal};
    }
}

std::string DisplayName(const std::string& valueName) {
    // The default value has an empty name, which would leave a gap in the question.
    return valueName.empty() ? "(Default)" : valueName;
}

std::string RequireKey(const std::string& path) {
    // The result has the store's spelling. It can be empty, for the root key, so absence is told
    // by the optional and not by an empty string.
    std::optional<std::string> stored = FindStoredKeyPath(path);
    if (!stored) throw Refusal{kNotFound};
    return *stored;
}

// The spelling a value name is stored with; the store matched `name` ignoring case.
std::string StoredValueName(const std::vector<RegFileValue>& values, const std::string& name) {
    for (const RegFileValue& v : values)
        if (SameTextAscii(v.name, name)) return v.name;
    return name;
}

int Query(const RegCommand& cmd, DoorctlIo& io) {
    const std::string path = RequireKey(cmd.keyPath);
    if (!cmd.recursive) {
        // The text is put together first, so a refusal further down leaves the output empty.
        const RegKeyContents contents = ReadKeyContents(path);
        std::string text = FormatQueryKeyHeading(FullRegKeyName(path));
        if (cmd.valueName) {
            if (const std::optional<RegRawValue> raw = ReadValue(path, *cmd.valueName)) {
                text += FormatQueryValue(StoredValueName(contents.values, *cmd.valueName), *raw);
            } else if (cmd.valueName->empty()) {
                // An unset default value is answered with this line and status 0, while another
                // missing name is a refusal.
                text += "    (Default)    REG_SZ    (value not set)\n";
            } else {
                throw Refusal{kNotFound};
            }
        } else {
            for (const RegFileValue& v : contents.values) text += FormatQueryValue(v.name, v.value);
            if (!contents.subkeys.empty()) {
                text += "\n";
                for (const std::string& sub : contents.subkeys) text += FullRegKeyName(JoinKeyPath(path, sub)) + "\n";
            }
        }
        io.out << text;
        return 0;
    }

    // /s: every key from KEY down, with all its values or only the one asked for. The count is
    // of the lines found: values, and with no value asked for the keys below KEY too.
    const RegFile tree = ReadKeyTree(path);
    std::string text;
    std::size_t matches = 0;
    for (const RegFileKey& key : tree.keys) {
        std::string lines;
        if (cmd.valueName) {
            const std::optional<RegRawValue> raw = ReadValue(key.path, *cmd.valueName);
            // A key without the value gets no heading either.
            if (!raw) continue;
            lines = FormatQueryValue(StoredValueName(key.values, *cmd.valueName), *raw);
            ++matches;
        } else {
            for (const RegFileValue& v : key.values) lines += FormatQueryValue(v.name, v.value);
            // KEY itself isn't counted, which relies on it being first in tree.keys. KEY with two
            // values, a subkey with one and an empty subkey give 2 + (1 + 1) + (0 + 1) = 5.
            matches += key.values.size() + (&key == &tree.keys.front() ? 0 : 1);
        }
        text += FormatQueryKeyHeading(FullRegKeyName(key.path)) + lines;
    }
    // Only a search by name can fail for lack of matches; a key with nothing in it shows its
    // heading and a count of 0.
    if (cmd.valueName && matches == 0) throw Refusal{kNotFound};
    io.out << text << "\nEnd of search: " << matches << " match(es) found.\n";
    return 0;
}

int Add(const RegCommand& cmd, DoorctlIo& io) {
    if (!cmd.valueName) {
        CreateKey(cmd.keyPath);
    } else {
        // An existing key is written under its stored spelling, a new one under the path as typed.
        // Only a value already there leads to a question.
        const std::optional<std::string> stored = FindStoredKeyPath(cmd.keyPath);
        if (stored && ReadValue(*stored, *cmd.valueName)) {
            const std::string name = DisplayName(*cmd.valueName);
            RequireConsent(io, cmd.force, "Value " + name + " exists, overwrite(Yes/No)? ",
                           "Value " + name + " exists. Add /f to overwrite it (there is no terminal to ask on).");
        }
        WriteValue(stored ? *stored : cmd.keyPath, *cmd.valueName, cmd.data);
    }
    io.out << kDone << "\n";
    return 0;
}

int Delete(const RegCommand& cmd, DoorctlIo& io) {
    const std::string path = RequireKey(cmd.keyPath);
    const std::string full = FullRegKeyName(path);
    const std::string noTerminal = "Deleting needs /f when there is no terminal to ask for confirmation.";
    if (cmd.valueName) {
        // Checked before asking, so nobody has to confirm the deletion of a value that isn't
        // there.
        if (!ReadValue(path, *cmd.valueName)) throw Refusal{kNotFound};
        RequireConsent(io, cmd.force, "Delete the registry value " + DisplayName(*cmd.valueName) + " (Yes/No)? ",
                       noTerminal);
        DeleteValue(path, *cmd.valueName);
    } else if (cmd.allValues) {
        RequireConsent(io, cmd.force, "Delete all values under the registry key " + full + " (Yes/No)? ",
                       noTerminal);
        DeleteAllValues(path);
    } else {
        // An empty path is the root key. Only this branch refuses it; the two above can still
        // delete its values.
        if (path.empty()) throw Refusal{"The root key HKEY_CURRENT_USER can't be deleted."};
        RequireConsent(io, cmd.force, "Permanently delete the registry key " + full + " (Yes/No)? ", noTerminal);
        DeleteKey(path);
    }
    io.out << kDone << "\n";
    return 0;
}

int Export(const RegCommand& cmd, DoorctlIo& io) {
    const std::string path = RequireKey(cmd.keyPath);
    // The whole tree is read and encoded before the file is looked at, so a failed read asks
    // nothing and leaves an existing file alone.
    const std::string bytes = WriteRegFile(ReadKeyTree(path));
    if (FileExists(cmd.file)) {
        RequireConsent(io, cmd.force, "File " + cmd.file + " already exists. Overwrite (Yes/No)? ",
                       "File " + cmd.file + " already exists. Add /y to overwrite it (there is no terminal to ask on).");
    }
    WriteFileReplacing(cmd.file, bytes);
    io.out << kDone << "\n";
    return 0;
}

int Import(const RegCommand& cmd, DoorctlIo& io) {
    // Outside the try blocks, so a failure to read the file is reported without "Nothing was
    // imported."
    const std::string bytes = ReadWholeFile(cmd.file);
    RegFile file;
    try {
        file = ParseRegFile(bytes);
    } catch (const Exception& e) {
        throw Refusal{cmd.file + " " + e.Message() + " Nothing was imported."};
    }
    try {
        ApplyRegFile(file);  // all or nothing
    } catch (const Exception& e) {
        throw Refusal{cmd.file + " " + e.Message() + " Nothing was imported."};
    }
    io.out << kDone << "\n";
    return 0;
}

int RunReg(const std::vector<std::string>& args, DoorctlIo& io) {
    // The operation named first, if it is one: its help is the one to point at.
    std::string opName;
    // ParseRegArgs hands back nothing when it throws, so the name for the usage hint is found
    // beforehand.
    for (RegOperation op : {RegOperation::Query, RegOperation::Add, RegOperation::Delete, RegOperation::Export,
                            RegOperation::Import})
        if (!args.empty() && SameTextAscii(args[0], RegOperationName(op))) opName = RegOperationName(op);
    RegCommand cmd;
    try {
        cmd = ParseRegArgs(args);
    } catch (const Exception& e) {
        throw UsageError{e.Message() + "\nType \"doorctl reg " + (opName.empty() ? "" : opName + " ") +
                         "/?\" for usage."};
    }
    if (cmd.help) {
        // Help asked for without an operation name gets the full text.
        io.out << (opName.empty() ? DoorctlUsage() : RegOperationUsage(cmd.operation));
        return 0;
    }
    switch (cmd.operation) {
    case RegOperation::Query: return Query(cmd, io);
    case RegOperation::Add: return Add(cmd, io);
    case RegOperation::Delete: return Delete(cmd, io);
    case RegOperation::Export: return Export(cmd, io);
    case RegOperation::Import: return Import(cmd, io);
    }
    // Reached only by a value that matches none of the cases above.
    return 1;
}

}  // namespace

std::string DoorctlVersion() { return DOORCTL_VERSION; }

int RunDoorctl(const std::vector<std::string>& args, DoorctlIo& io) {
    // Declared outside the try so that the UsageError handler can tell which command was running.
    std::string command;
    try {
        if (args.empty()) {
            io.err << DoorctlUsage();
            return kExitUsage;
        }
        command = args[0];
        if (command == "--help" || command == "-h" || command == "/?") {
            io.out << DoorctlUsage();
            return 0;
        }
        if (command == "--version") {
            io.out << "doorctl " << DoorctlVersion() << "\n";
            return 0;
        }
        // args isn't empty here, so begin() + 1 is valid; a lone command leaves rest empty.
        const std::vector<std::string> rest(args.begin() + 1, args.end());
        // reg is matched ignoring case; the other command names must be exact.
        if (SameTextAscii(command, "reg")) return RunReg(rest, io);
        if (command == "doors") return RunDoors(rest, io);
        if (command == "bs2") {
#ifdef DOORCTL_WITH_BS2
            return RunBs2(rest, io);
#else
            throw Refusal{"This doorctl was built without the BioStar 2 client."};
#endif
        }
        if (command == "simulate-controller") return RunSimulateController(rest, io);
        // The message already points at --help; an empty command keeps the handler from adding a
        // hint for a command that doesn't exist.
        command.clear();
        throw UsageError{"Unknown command '" + args[0] + "'. Type \"doorctl --help\" for usage."};
    } catch (const UsageError& u) {
        io.err << "ERROR: " << u.message << "\n";
        // reg points at its own "/?" help; the others at --help.
        if (!command.empty() && !SameTextAscii(command, "reg"))
            io.err << "Type \"doorctl " << command << " --help\" for usage.\n";
        return kExitUsage;
    } catch (const Refusal& r) {
        io.err << "ERROR: " << r.message << "\n";
    } catch (const std::exception& e) {
        io.err << "ERROR: " << e.what() << "\n";
    }
    // The two handlers that don't return end here.
    return kExitFailure;
}
