#pragma once
// doorctl's command line: "doorctl reg ..." over the current user's hive, --help and --version.

#include <iosfwd>
#include <string>
#include <vector>

struct DoorctlIo {
    std::istream& in;    // answers to Yes/No questions, read only when `terminal`
    std::ostream& out;   // results
    std::ostream& err;   // "ERROR: ..." and refusals
    bool terminal;       // stdin is a terminal: questions are asked; otherwise they count as "no"
};

// `args` are the words after the program name. Returns the exit status: 0 on success, 1 with
// the reason on `err` otherwise.
int RunDoorctl(const std::vector<std::string>& args, DoorctlIo& io);

// The project version the tool was built from.
std::string DoorctlVersion();
