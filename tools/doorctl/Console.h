#pragma once
// What doorctl's entry needs from the platform's console.

#include <optional>
#include <string>
#include <vector>

// The program's arguments (without the program name) as UTF-8.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Whether standard input is an interactive terminal, so that a Yes/No question can be asked.
bool StdinIsTerminal();

// Makes the console show the UTF-8 that doorctl writes.
void PrepareConsoleOutput();

// Shows `prompt` on the terminal and reads one line from it with echo off (the controlling
// terminal, whatever standard input is). Nothing when there is no terminal to ask on.
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);
