/*
 * Calls PrepareConsoleOutput, then hands the arguments and standard streams to RunDoorctl, whose
 * result is the exit code.
 */
#include "tools/doorctl/Console.h"
#include "tools/doorctl/Doorctl.h"

#include <iostream>

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    DoorctlIo io{std::cin, std::cout, std::cerr, StdinIsTerminal(), ReadSecretFromTerminal};
    return RunDoorctl(CommandLineArguments(argc, argv), io);
}
