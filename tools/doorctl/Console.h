#pragma once
// What doorctl's entry needs from the platform's console.

#include <string>
#include <vector>

// The program's arguments (without the program name) as UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Whether standard input is an interactive terminal, so that a Yes/No question can be asked.
bool StdinIsTerminal();

// Makes the console show the UTF-8 that doorctl writes.
void PrepareConsoleOutput();
