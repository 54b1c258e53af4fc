#pragma once
// doorctl's command line: "doorctl reg ..." over the current user's hive, --help and --version.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct DoorctlIo {
    std::istream& in;    // answers to Yes/No questions, read only when `terminal`
    std::ostream& out;   // results
    std::ostream& err;   // "ERROR: ..." and refusals
    bool terminal;       // stdin is a terminal: questions are asked; otherwise they count as "no"
    // Asks for a secret on the terminal without echoing it; nothing when there is no terminal.
    std::function<std::optional<std::string>(const std::string& prompt)> readSecret = {};
};

// doorctl's exit statuses.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the command was understood but failed; the reason is on `err`
constexpr int kExitUsage = 2;    // the command line doesn't fit the command's form

// `args` are the words after the program name. Returns one of the exit statuses above.
int RunDoorctl(const std::vector<std::string>& args, DoorctlIo& io);

// The project version the tool was built from.
std::string DoorctlVersion();
