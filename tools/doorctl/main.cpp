#include "tools/doorctl/Console.h"
#include "tools/doorctl/Doorctl.h"
#include "tools/doorctl/StoreFromEnvironment.h"

#include <iostream>

int main(int argc, char** argv) {
    PrepareConsoleOutput();
    if (const auto problem = UseStoreNamedByEnvironment()) {
        std::cerr << "ERROR: " << *problem << "\n";
        return kExitFailure;
    }
    DoorctlIo io{std::cin, std::cout, std::cerr, StdinIsTerminal(), ReadSecretFromTerminal};
    return RunDoorctl(CommandLineArguments(argc, argv), io);
}
