#include "tools/doorctl/Console.h"

#include <unistd.h>

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

void PrepareConsoleOutput() {}
