#include "tools/doorctl/SimulateControllerCommand.h"

#include "door_opener/core/RelayCommand.h"
#include "platform/base/Text.h"
#include "tools/doorctl/CommandOptions.h"
#include "tools/doorctl/ControllerSimulator.h"

#include <ostream>

std::string SimulateControllerUsage() {
    return "doorctl simulate-controller [--listen ADDR] [--port P]\n"
           "  Stands in for a door controller: listens on ADDR (a numeric address, 127.0.0.1 unless\n"
           "  given; 0.0.0.0 or :: for every interface) and port P (" +
           IntToStr(kDoorControllerPort) +
           " unless given; 0 picks a free one), and prints each\n"
           "  command received with its time and sender: \"relay N for T (x100 ms)\". Bytes that are\n"
           "  not exactly a relay command are printed escaped. A connection has 5 s from its accept\n"
           "  to deliver its command; at most 64 are served at once, and one more is closed at once\n"
           "  (each noted). Ctrl-C stops it.\n";
}

int RunSimulateController(const std::vector<std::string>& args, DoorctlIo& io) {
    const ParsedOptions options = ParseOptions(args, {{"listen", "port"}, {}});
    // Tested first, so a stray word or a bad port beside the help flag still gives the usage and
    // 0.
    if (options.flags.count("help")) {
        io.out << SimulateControllerUsage();
        return 0;
    }
    if (!options.positional.empty()) throw UsageError{"Unexpected argument '" + options.positional[0] + "'."};
    // The default is turned into text so that both cases pass through the same range check. Zero
    // is allowed, as it asks for a free port.
    const int port = ParseIntOption(options.Value("port").value_or(IntToStr(kDoorControllerPort)), "--port", 0, 65535);
    // The callback holds io by reference, which is sound because the simulator ends with this
    // function. std::endl flushes each line, so a reader on a pipe sees it at once.
    TControllerSimulator simulator(options.Value("listen").value_or("127.0.0.1"), port,
                                   [&io](const std::string& line) { io.out << line << std::endl; });
    io.out << "Listening on " << simulator.ListenAddress() << " (Ctrl-C stops)" << std::endl;
    simulator.Run(true);
    io.out << "Stopped." << std::endl;
    return 0;
}
