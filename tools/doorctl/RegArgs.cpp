/*
 * Turns the words of a registry command line into a RegCommand, driven by one table that gives
 * each operation its count of positional arguments and its switches. ParseRegArgs picks the table
 * row, sorts the remaining words into switches and positionals, then fills the fields the
 * operation uses. Import and export return early, while query, add and delete share the value
 * selectors, and add goes on to encode its data as little-endian bytes. Errors leave as
 * exceptions, and a command returned with its help flag set has not been fully checked.
 */
#include "tools/doorctl/RegArgs.h"

#include "platform/base/Exception.h"
#include "platform/base/Text.h"
#include "tools/doorctl/RegKeyName.h"

#include <array>
#include <charconv>
#include <map>

namespace {

struct SwitchSpec {
    const char* name;
    bool takesArgument;
};

struct OperationSpec {
    RegOperation op;
    const char* name;
    int positionals;  // KEY, KEY FILE or FILE
    std::vector<SwitchSpec> switches;
};

const std::array<OperationSpec, 5>& Operations() {
    static const std::array<OperationSpec, 5> ops{{
        {RegOperation::Query, "query", 1, {{"v", true}, {"ve", false}, {"s", false}}},
        {RegOperation::Add, "add", 1, {{"v", true}, {"ve", false}, {"t", true}, {"d", true}, {"f", false}}},
        {RegOperation::Delete, "delete", 1, {{"v", true}, {"ve", false}, {"va", false}, {"f", false}}},
        {RegOperation::Export, "export", 2, {{"y", false}}},
        {RegOperation::Import, "import", 1, {}},
    }};
    return ops;
}

[[noreturn]] void Syntax(const std::string& reason) { throw Exception("Invalid syntax: " + reason); }

const SwitchSpec* FindSwitch(const OperationSpec& op, const std::string& arg) {
    // A word that matches no switch yields null and is then tried as a positional, so "/v" given
    // to import is taken as its file name.
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) return nullptr;
    const std::string name = AsciiLower(arg.substr(1));
    for (const SwitchSpec& s : op.switches)
        if (name == s.name) return &s;
    return nullptr;
}

// Encodes as UTF-16LE with a terminating zero: "A" becomes 41 00 00 00, and empty text becomes 00
// 00.
std::vector<std::uint8_t> TextData(const std::string& utf8) {
    std::vector<std::uint8_t> data;
    for (char16_t c : Utf8ToUtf16(utf8)) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

}  // namespace

const char* RegOperationName(RegOperation op) {
    for (const OperationSpec& opSyntax : Operations())
        if (opSyntax.op == op) return opSyntax.name;
    return "";
}

std::uint32_t ParseDwordData(const std::string& text) {
    const auto invalid = [&]() -> std::uint32_t {
        throw Exception("'" + text + "' is not a REG_DWORD: give a decimal number from -2147483648 to "
                        "4294967295, or 0x and up to 8 hex digits.");
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Ten characters are "0x" plus eight digits, the most that fit in 32 bits.
        if (text.size() > 10) return invalid();
        std::uint32_t v = 0;
        const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), v, 16);
        // from_chars stops at the first character that is no digit, so the comparison with the end
        // is what rejects "0x1g".
        if (ec != std::errc() || end != text.data() + text.size()) return invalid();
        return v;
    }
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return invalid();
    long long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    if (ec != std::errc() || end != text.data() + text.size() || v < -2147483648LL || v > 4294967295LL)
        return invalid();
    // The conversion wraps modulo 2^32, so -1 is stored as 0xFFFFFFFF, the same as 4294967295.
    return static_cast<std::uint32_t>(v);
}

RegCommand ParseRegArgs(const std::vector<std::string>& args) {
    if (args.empty()) Syntax("an operation is missing (query, add, delete, export or import).");
    const OperationSpec* opSyntax = nullptr;
    for (const OperationSpec& candidate : Operations())
        if (SameTextAscii(args[0], candidate.name)) opSyntax = &candidate;
    if (!opSyntax) {
        if (args[0] == "/?" || args[0] == "-?") {
            RegCommand help;
            help.help = true;
            return help;
        }
        Syntax("unknown operation '" + args[0] + "' (query, add, delete, export or import).");
    }

    RegCommand cmd;
    cmd.operation = opSyntax->op;
    std::vector<std::string> positionals;
    std::map<std::string, std::string> given;  // switch name -> its argument
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help wins over errors in later words, but an error in an earlier word has already been
        // raised. Right after a switch that takes an argument, "/?" is consumed as that argument
        // instead.
        if (arg == "/?" || arg == "-?") {
            cmd.help = true;
            return cmd;
        }
        if (const SwitchSpec* sw = FindSwitch(*opSyntax, arg)) {
            if (given.count(sw->name)) Syntax("/" + std::string(sw->name) + " is given twice.");
            std::string value;
            if (sw->takesArgument) {
                if (i + 1 >= args.size()) Syntax("/" + std::string(sw->name) + " needs an argument.");
                // The next word is taken whatever it looks like, so /d can carry "-1" or "/f" as
                // data.
                value = args[++i];
            }
            given[sw->name] = value;
        } else if (static_cast<int>(positionals.size()) < opSyntax->positionals) {
            positionals.push_back(arg);
        } else {
            Syntax("unexpected argument '" + arg + "'.");
        }
    }
    if (static_cast<int>(positionals.size()) < opSyntax->positionals) {
        // Export with a single positional has its KEY, so FILE is what it lacks; import takes no
        // KEY at all.
        const bool keyFirst = opSyntax->op != RegOperation::Import;
        Syntax(std::string(positionals.empty() && keyFirst ? "KEY" : "FILE") + " is missing.");
    }

    if (opSyntax->op == RegOperation::Import) {
        cmd.file = positionals[0];
        return cmd;
    }
    cmd.keyPath = ParseRegKeyName(positionals[0]);
    if (opSyntax->op == RegOperation::Export) {
        cmd.file = positionals[1];
        cmd.force = given.count("y") > 0;
        return cmd;
    }

    // Switches outside the operation's table row never get into `given`, so their counts are
    // simply zero here.
    const int valueSelectors = static_cast<int>(given.count("v") + given.count("ve") + given.count("va"));
    if (valueSelectors > 1) Syntax("use only one of /v, /ve and /va.");
    // An unset valueName means no value was selected, while "" selects the default value, so the
    // two must stay distinct.
    if (given.count("v")) cmd.valueName = given["v"];
    if (given.count("ve")) cmd.valueName = "";
    cmd.allValues = given.count("va") > 0;
    cmd.recursive = given.count("s") > 0;
    cmd.force = given.count("f") > 0;

    if (opSyntax->op == RegOperation::Add) {
        if (!cmd.valueName && (given.count("t") || given.count("d")))
            Syntax("/t and /d need a value: /v NAME or /ve.");
        // With no value selected, the defaults still fill `data` with an empty REG_SZ; only
        // valueName tells whether a value was asked for.
        const std::string type = given.count("t") ? AsciiUpper(given["t"]) : "REG_SZ";
        const std::string text = given.count("d") ? given["d"] : "";
        if (type == "REG_SZ") {
            cmd.data.type = REG_SZ;
            cmd.data.data = TextData(text);
        } else if (type == "REG_DWORD") {
            // Without /d the number is 0, whereas an empty /d argument goes to ParseDwordData and
            // is refused.
            const std::uint32_t v = given.count("d") ? ParseDwordData(text) : 0;
            cmd.data.type = REG_DWORD;
            // Lowest byte first: 258 is stored as 02 01 00 00.
            cmd.data.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                             static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        } else {
            throw Exception("Unsupported type '" + given["t"] + "': /t takes REG_SZ or REG_DWORD.");
        }
    }
    return cmd;
}
