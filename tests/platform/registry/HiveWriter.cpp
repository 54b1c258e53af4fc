// Helper program of the hive tests: a second program of the family writing settings.
//
//   registry_hive_writer TAG COUNT
// writes COUNT integers TAG_i = i, each through its own instance (open, write, close), to the
// keys \Software\Shared\Sub0 .. Sub7 in turn, plus the text "Last" shared by every writer. After
// each write has returned it reports "i\n" on stdout. Exit status 1 with the reason on stderr at
// the first failure.

#include "platform/registry/Registry.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TAG COUNT\n", argv[0]);
        return 2;
    }
    const std::string tag = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) {
        try {
            TRegistry reg;
            const std::string key = "\\Software\\Shared\\Sub" + std::to_string(i % 8);
            if (!reg.OpenKey(key, true)) throw std::runtime_error("can't open " + key);
            reg.WriteInteger(tag + "_" + std::to_string(i), static_cast<std::int32_t>(i));
            reg.WriteString("Last", tag + std::to_string(i));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "write %ld failed: %s\n", i, e.what());
            return 1;
        }
        const std::string report = std::to_string(i) + "\n";
        if (write(STDOUT_FILENO, report.data(), report.size()) != static_cast<ssize_t>(report.size())) return 1;
    }
    return 0;
}
