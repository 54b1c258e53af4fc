#pragma once
// The GNU-style options of doorctl's doors, bs2 and simulate-controller commands:
// "--name VALUE", "--name=VALUE" and "--flag", anywhere among the positional words; "--" ends
// the options. (`reg` keeps reg.exe's own "/x" switches.)

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A command line that doesn't fit the command's form: doorctl prints it with a hint to --help
// and exits with status 2.
struct UsageError {
    std::string message;
};

struct OptionSpec {
    std::set<std::string> withValue;  // names without the leading "--"
    std::set<std::string> flags;
};

struct ParsedOptions {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // the last one given wins
    std::set<std::string> flags;

    bool Has(const std::string& name) const { return values.count(name) || flags.count(name); }
    std::optional<std::string> Value(const std::string& name) const;
};

// Raises UsageError for an option `accepted` doesn't name or one lacking its value. "--help" and
// "-h" are always accepted, as the flag "help".
ParsedOptions ParseOptions(const std::vector<std::string>& args, const OptionSpec& accepted);

// A whole decimal number in [min, max] (the system's 32-bit integer rules); raises UsageError
// naming `what` otherwise.
int ParseIntOption(const std::string& text, const std::string& what, int min, int max);

// A comma-separated option value ("4865,4866") in its pieces, each trimmed; empty pieces dropped.
std::vector<std::string> ListOption(const std::string& text);
